#pragma once
// The network side of the remote control: a TCP listener on a port the system
// chooses, one client connection at a time, and the receive buffer its
// listener hands over. Everything runs on the run loop of the thread that made
// the socket.
//
// The listener binds the loopback interface only, unless network access was
// asked for: then it binds every IPv4 interface and announces the service on
// the local network.
#include <cstdint>
#include <memory>

class LiveLinkServer;
class RunLoop;
class ServiceAdvertiser;
class TcpConnection;
class TcpListener;

class LiveLinkSocket {
public:
    static constexpr int kNameSize = 256;
    static constexpr int kReadsPerWakeup = 256;

    // Starts listening at once on the calling thread's run loop.
    LiveLinkSocket(const char* name, bool networkAccess);
    virtual ~LiveLinkSocket();
    LiveLinkSocket(const LiveLinkSocket&) = delete;
    LiveLinkSocket& operator=(const LiveLinkSocket&) = delete;

    // Until a buffer is set, received bytes stay unread in the socket.
    void setListener(LiveLinkServer* listener, void* context, std::uint8_t* buffer, int capacity);
    // Queues bytes for the client; answers the count, or -1 without a client.
    // Run-loop thread only.
    int write(const void* bytes, int count);

    // Takes an accepted descriptor: refused (closed at once) while a client is
    // connected, else it becomes the connection and the listener hears of it.
    virtual void connectionAccepted(int fd);
    // Bytes as the connection delivered them: appended after the fill, parsed,
    // the unused rest kept at the front. Answers false when the connection had
    // to be closed because the buffer filled without the parser using a byte.
    bool takeBytes(const std::uint8_t* bytes, int count);
    // Closes the client's connection (if any), empties the buffer and tells the listener.
    void closeConnection();

    bool isListening() const;
    bool isConnected() const;
    bool isAdvertised() const { return advertised_; }
    int port() const { return port_; }
    // The listener's bound IPv4 address in host byte order.
    std::uint32_t boundAddress() const;
    const char* name() const { return name_; }
    int fill() const { return fill_; }
    RunLoop& runLoop() const { return loop_; }

private:
    void listen(bool networkAccess);
    void advertise();
    void readAvailable();

    std::shared_ptr<RunLoop> loopHolder_;
    RunLoop& loop_;
    std::unique_ptr<TcpListener> tcp_;
    std::unique_ptr<TcpConnection> connection_;
    std::unique_ptr<ServiceAdvertiser> advertiser_;
    bool advertised_ = false;
    int port_ = 0;
    char name_[kNameSize] = {};
    LiveLinkServer* listener_ = nullptr;
    void* context_ = nullptr;
    std::uint8_t* buffer_ = nullptr;
    int capacity_ = 0;
    int fill_ = 0;
};
