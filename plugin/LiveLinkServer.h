#pragma once
// The base of a protocol spoken over the live link: it owns the socket, holds
// the receive buffer the socket fills, and is told of connections, received
// bytes and parameter changes of the engines it registers with.
#include "EngineObservers.h"

#include <cstdint>
#include <memory>

class DadudOzuduv;
class LiveLinkSocket;

class LiveLinkServer : public ParameterListener {
public:
    static constexpr int kReceiveBufferSize = 256;
    static constexpr const char* kServiceName = "halvora-live";

    // Starts listening at once. Network access (every interface, announced on
    // the local network) only when the "General" preference
    // "RemoteControlNetworkAccess" is "yes"; the loopback interface otherwise.
    explicit LiveLinkServer(DadudOzuduv* master);
    ~LiveLinkServer() override;

    // How many bytes from the front of the receive buffer were used.
    virtual int parse(void* context, int count);
    virtual void connectionOpened(intptr_t argument);
    virtual void connectionClosed() {}
    // ParameterListener: answers the value unchanged.
    float parameterChanged(int index, intptr_t context, float value) override;
    virtual void registerNotifications() {}
    virtual void connected() {}

    DadudOzuduv* master() const { return master_; }
    LiveLinkSocket* socket() const { return socket_.get(); }
    std::uint8_t* receiveBuffer() { return receiveBuffer_; }
    intptr_t connectionArgument() const { return connectionArgument_; }
    // "RemoteControlNetworkAccess" of the "General" preferences is "yes" (in any case).
    static bool networkAccessAllowed();

protected:
    DadudOzuduv* master_;
    std::unique_ptr<LiveLinkSocket> socket_;
    intptr_t connectionArgument_ = 0;
    std::uint8_t receiveBuffer_[kReceiveBufferSize] = {};
    int registered_ = 0;
};
