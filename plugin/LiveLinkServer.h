#pragma once
// The base of a protocol spoken over the live link: it owns the socket and is
// told of clients that completed their handshake, of the bytes each of them
// sends, of their leaving, and of parameter changes of the engines it
// registers with. Clients are numbered 0 .. LiveLinkSocket::kMaxClients - 1.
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

    // How many bytes from the front of the client's received bytes were used;
    // -1 closes the client (it does not speak the protocol).
    virtual int parse(int client, const std::uint8_t* bytes, int count);
    virtual void connectionOpened(int client);
    virtual void connectionClosed(int client) { (void)client; }
    // ParameterListener: answers the value unchanged.
    float parameterChanged(int index, intptr_t context, float value) override;
    virtual void registerNotifications() {}
    virtual void connected(int client) { (void)client; }

    DadudOzuduv* master() const { return master_; }
    LiveLinkSocket* socket() const { return socket_.get(); }
    int lastClientOpened() const { return lastClientOpened_; }
    // "RemoteControlNetworkAccess" of the "General" preferences is "yes" (in any case).
    static bool networkAccessAllowed();

protected:
    DadudOzuduv* master_;
    std::unique_ptr<LiveLinkSocket> socket_;
    int lastClientOpened_ = -1;
    int registered_ = 0;
};
