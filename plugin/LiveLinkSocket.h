#pragma once
// The network side of the remote control: a TCP listener on a port the system
// chooses, up to kMaxClients client connections at once, each with its own
// receive buffer, and the listener that speaks the protocol over them.
// Everything runs on the run loop of the thread that made the socket.
//
// A client is one of the listener's only after its handshake (see
// LiveLinkHandshake.h); until then none of its bytes reaches the listener,
// and a client whose first bytes are anything else is closed at once without
// an answer. A client that has not completed its handshake within the
// handshake time, or that sends nothing for the idle time afterwards, is
// closed. Clients take turns: each wake-up reads a bounded amount from each
// client, so one that sends without pause cannot keep the others waiting.
//
// The listener binds the loopback interface only, unless network access was
// asked for: then it binds every IPv4 interface and announces the service on
// the local network.
#include <chrono>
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
    static constexpr int kMaxClients = 8;
    static constexpr int kBufferSize = 256;
    // Reads of one client per wake-up of the run loop.
    static constexpr int kReadsPerTurn = 16;
    static constexpr int kHandshakeTimeoutMs = 5000;
    static constexpr int kIdleTimeoutMs = 60000;
    // How often the deadlines are looked at.
    static constexpr int kDeadlineCheckMs = 100;

    // Starts listening at once on the calling thread's run loop.
    LiveLinkSocket(const char* name, bool networkAccess);
    virtual ~LiveLinkSocket();
    LiveLinkSocket(const LiveLinkSocket&) = delete;
    LiveLinkSocket& operator=(const LiveLinkSocket&) = delete;

    // Until a listener is set, received bytes stay unread in the sockets.
    void setListener(LiveLinkServer* listener);
    // Queues bytes for one client; answers the count, or -1 without its
    // connection. A client whose output has backed up so far that the bytes
    // do not fit is closed at the next deadline check. Run-loop thread only.
    int write(int client, const void* bytes, int count);
    // The same bytes to every client past its handshake.
    void broadcast(const void* bytes, int count);

    // Takes an accepted descriptor into a free place (a descriptor of -1 makes
    // a place without a connection, whose bytes come only through takeBytes);
    // with every place taken, the client waiting longest for its handshake
    // makes room. Answers the client's number, or -1 when every place is held
    // by a client past its handshake (the descriptor is then closed at once).
    virtual int connectionAccepted(int fd);
    // Bytes as client's connection delivered them: appended after its fill,
    // the handshake checked, then parsed and the unused rest kept at the front.
    // Answers false when the client was closed: a refused handshake, a
    // protocol error the listener reported, or a buffer full of bytes the
    // listener could not use.
    bool takeBytes(int client, const std::uint8_t* bytes, int count);
    // Closes one client (the listener hears of it when it had shaken hands).
    void closeClient(int client);
    void closeAllClients();
    // Closes the clients past their deadlines (the timer calls it).
    void checkDeadlines();
    // For tests: the handshake and idle times, in milliseconds.
    void setTimeouts(int handshakeMs, int idleMs);

    bool isListening() const;
    // Some client has completed its handshake.
    bool isConnected() const;
    bool isClientOpen(int client) const;
    bool hasShakenHands(int client) const;
    // Places taken, with or without a completed handshake.
    int clientCount() const;
    bool isAdvertised() const { return advertised_; }
    int port() const { return port_; }
    // The listener's bound IPv4 address in host byte order.
    std::uint32_t boundAddress() const;
    const char* name() const { return name_; }
    int fill(int client) const;
    long refusedClients() const { return refused_; }
    RunLoop& runLoop() const { return loop_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Client {
        bool open = false;
        bool shaken = false;
        bool backedUp = false;
        std::unique_ptr<TcpConnection> connection;
        std::uint8_t buffer[kBufferSize];
        int fill = 0;
        Clock::time_point deadline;
    };
    void listen(bool networkAccess);
    void advertise();
    void readAvailable(int client);
    bool validClient(int client) const { return client >= 0 && client < kMaxClients; }

    std::shared_ptr<RunLoop> loopHolder_;
    RunLoop& loop_;
    std::unique_ptr<TcpListener> tcp_;
    std::unique_ptr<ServiceAdvertiser> advertiser_;
    bool advertised_ = false;
    int port_ = 0;
    char name_[kNameSize] = {};
    LiveLinkServer* listener_ = nullptr;
    Client clients_[kMaxClients];
    int timer_ = 0;
    int handshakeMs_ = kHandshakeTimeoutMs;
    int idleMs_ = kIdleTimeoutMs;
    long refused_ = 0;
};
