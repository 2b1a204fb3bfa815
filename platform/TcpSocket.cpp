/*
 * Implements a TCP listener and a connection whose work is driven by poll events from a RunLoop.
 * The listener accepts when its socket turns readable and passes each descriptor on; a connection
 * takes one over, queues output in a fixed buffer and asks for POLLOUT only while bytes remain.
 * Both register callbacks that capture this, and their destructors close them to remove the watch,
 * so the loop must outlive them.
 */
#include "TcpSocket.h"

#include "RunLoop.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<long> gSocketCalls{0};

void counted() { gSocketCalls.fetch_add(1, std::memory_order_relaxed); }

// Stops watching the descriptor and closes it; it is -1 afterwards.
void closeWatched(RunLoop& loop, int& fd)
{
    // The watch goes first: once closed, the number can be given to another file, which a leftover
    // watch would then poll.
    loop.removeDescriptor(fd);
    counted();
    ::close(fd);
    fd = -1;
}

void setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

} // namespace

long platformSocketCalls()
{
    return gSocketCalls.load(std::memory_order_relaxed);
}

// ---- listener

TcpListener::TcpListener(RunLoop& loop) : loop_(loop) {}

TcpListener::~TcpListener()
{
    close();
}

bool TcpListener::listen(bool anyAddress, int port, AcceptCallback onAccept)
{
    // Listening again gives up the earlier socket first, so a failure below leaves the listener
    // closed.
    close();
    counted();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return false;
    const int one = 1;
    counted();
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(anyAddress ? INADDR_ANY : INADDR_LOOPBACK);
    counted();
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    counted();
    if (::listen(fd, 4) != 0) {
        ::close(fd);
        return false;
    }
    // With port 0 the system chooses, so the real port has to be read back from the socket.
    sockaddr_in bound;
    socklen_t length = sizeof bound;
    counted();
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        ::close(fd);
        return false;
    }
    // Members are set only after the socket is fully set up; the failure paths above have just the
    // local fd to close.
    fd_ = fd;
    port_ = ntohs(bound.sin_port);
    onAccept_ = std::move(onAccept);
    loop_.addDescriptor(fd_, POLLIN, [this](int, short) { acceptPending(); });
    return true;
}

void TcpListener::close()
{
    if (fd_ < 0)
        return;
    closeWatched(loop_, fd_);
    port_ = 0;
}

std::uint32_t TcpListener::boundAddress() const
{
    if (fd_ < 0)
        return 0;
    sockaddr_in bound;
    socklen_t length = sizeof bound;
    counted();
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return 0;
    return ntohl(bound.sin_addr.s_addr);
}

// Accepts until accept4 fails, as it does once the queue is empty, so one event can serve several
// clients. The callback may close the listener but must not destroy it, because fd_ is read after
// the call.
void TcpListener::acceptPending()
{
    for (;;) {
        counted();
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (onAccept_)
            onAccept_(fd);
        else
            ::close(fd);
        if (fd_ < 0)
            return;  // the callback closed the listener
    }
}

// ---- connection

TcpConnection::TcpConnection(RunLoop& loop, int fd, size_t outputCapacity)
    : loop_(loop), fd_(fd), out_(new std::uint8_t[outputCapacity]), outCapacity_(outputCapacity)
{
    setNonBlocking(fd_);
    const int one = 1;
    counted();
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // No events are requested yet, but poll() still reports hang-ups and errors.
    loop_.addDescriptor(fd_, 0, [this](int, short revents) { onEvents(revents); });
}

TcpConnection::~TcpConnection()
{
    close();
}

void TcpConnection::setReadableCallback(ReadableCallback callback)
{
    onReadable_ = std::move(callback);
    reading_ = static_cast<bool>(onReadable_);
    updateEvents();
}

void TcpConnection::setReading(bool on)
{
    reading_ = on && onReadable_;
    updateEvents();
}

// Derives the watched events from reading_ and outFill_, so it must run after either changes.
// POLLOUT is left out when nothing is queued, since an idle socket is usually writable and would
// wake the loop at every step.
void TcpConnection::updateEvents()
{
    if (fd_ < 0)
        return;
    short events = 0;
    if (reading_)
        events |= POLLIN;
    if (outFill_ > 0)
        events |= POLLOUT;
    loop_.setDescriptorEvents(fd_, events);
}

void TcpConnection::onEvents(short revents)
{
    if (revents & POLLOUT)
        flushOutput();
    if (fd_ < 0)
        return;
    // A hang-up or error is reported to the reader, whose read then answers 0 or -1.
    if ((revents & (POLLIN | POLLHUP | POLLERR)) && onReadable_) {
        // The copy lets the callback replace onReadable_ while it runs.
        ReadableCallback callback = onReadable_;
        callback();
    }
}

long TcpConnection::read(void* buffer, size_t capacity)
{
    if (fd_ < 0)
        return -1;
    // A recv of zero bytes would answer 0, which the caller would take for a closed peer.
    if (capacity == 0)
        return -2;
    counted();
    const ssize_t n = ::recv(fd_, buffer, capacity, 0);
    if (n > 0)
        return n;
    if (n == 0)
        return 0;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -2 : -1;
}

long TcpConnection::write(const void* bytes, size_t count)
{
    if (fd_ < 0)
        return -1;
    if (count > outCapacity_ - outFill_) {
        ++dropped_;
        return -1;
    }
    // With capacity 100, outStart_ 60, outFill_ 30 and count 20, the bytes fit the 70 free, but
    // 110 runs past the end. The queued 30 move to the front and the new ones land at offset 30.
    if (outStart_ + outFill_ + count > outCapacity_) {
        std::memmove(out_.get(), out_.get() + outStart_, outFill_);
        outStart_ = 0;
    }
    std::memcpy(out_.get() + outStart_ + outFill_, bytes, count);
    outFill_ += count;
    flushOutput();
    return static_cast<long>(count);
}

void TcpConnection::flushOutput()
{
    while (fd_ >= 0 && outFill_ > 0) {
        counted();
        // MSG_NOSIGNAL makes a vanished peer an error here instead of a SIGPIPE for the process.
        const ssize_t n = ::send(fd_, out_.get() + outStart_, outFill_, MSG_NOSIGNAL);
        if (n > 0) {
            outStart_ += static_cast<size_t>(n);
            outFill_ -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            break;
        // The peer is gone: what is queued can no longer go anywhere.
        outFill_ = 0;
        break;
    }
    // An empty queue starts at the front again, which spares later writes the move.
    if (outFill_ == 0)
        outStart_ = 0;
    updateEvents();
}

void TcpConnection::close()
{
    if (fd_ < 0)
        return;
    closeWatched(loop_, fd_);
    // Output not yet sent is discarded.
    outFill_ = 0;
    outStart_ = 0;
}
