#pragma once
// Non-blocking IPv4 TCP over POSIX sockets, driven by a RunLoop: a listener
// that hands each accepted connection to a callback, and a connection that
// reads when bytes arrive and sends through its own preallocated output
// buffer, so that a write never blocks and nothing is lost while the peer
// reads slowly. Every object belongs to the thread of its run loop.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class RunLoop;

// The socket system calls made by this layer, on every thread (a counter for
// the checks that some thread makes none).
long platformSocketCalls();

class TcpListener {
public:
    // The accepted descriptor; the callback owns it.
    using AcceptCallback = std::function<void(int fd)>;

    explicit TcpListener(RunLoop& loop);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Binds the loopback address (127.0.0.1) or, with anyAddress, every IPv4
    // interface, on `port` (0: one the system chooses), with SO_REUSEADDR, and
    // starts listening on the run loop. False (and nothing open) on failure.
    bool listen(bool anyAddress, int port, AcceptCallback onAccept);
    void close();
    bool isListening() const { return fd_ >= 0; }
    // The bound port in host byte order (0 when not listening).
    int port() const { return port_; }
    // The bound address as the socket reports it, in host byte order.
    std::uint32_t boundAddress() const;
    int descriptor() const { return fd_; }

private:
    void acceptPending();

    RunLoop& loop_;
    int fd_ = -1;
    int port_ = 0;
    AcceptCallback onAccept_;
};

class TcpConnection {
public:
    static constexpr size_t kDefaultOutputCapacity = 256 * 1024;
    // Bytes have arrived (read them with read) or the peer has gone (read answers 0).
    using ReadableCallback = std::function<void()>;

    // Takes over an accepted (or connected) descriptor: non-blocking, TCP_NODELAY.
    TcpConnection(RunLoop& loop, int fd, size_t outputCapacity = kDefaultOutputCapacity);
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Until a callback is set the connection does not watch for input.
    void setReadableCallback(ReadableCallback callback);
    // Stops or resumes watching for input (the output is sent either way).
    void setReading(bool on);

    // Answers the bytes read, 0 when the peer closed, -1 on an error, -2 when
    // nothing is there yet.
    long read(void* buffer, size_t capacity);
    // Queues the bytes and sends what the socket takes now; the rest goes when
    // the socket can take more. Answers count, or -1 when closed or when the
    // output buffer cannot hold them (then nothing is queued and the loss is counted).
    long write(const void* bytes, size_t count);
    // Bytes queued and not yet sent.
    size_t pendingOutput() const { return outFill_; }
    long droppedWrites() const { return dropped_; }
    bool isOpen() const { return fd_ >= 0; }
    void close();
    int descriptor() const { return fd_; }

private:
    void flushOutput();
    void updateEvents();
    void onEvents(short revents);

    RunLoop& loop_;
    int fd_;
    bool reading_ = false;
    ReadableCallback onReadable_;
    std::unique_ptr<std::uint8_t[]> out_;
    size_t outCapacity_;
    size_t outStart_ = 0;
    size_t outFill_ = 0;
    long dropped_ = 0;
};
