#include "LiveLinkSocket.h"

#include "LiveLinkServer.h"
#include "RunLoop.h"
#include "ServiceAdvertiser.h"
#include "TcpSocket.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

LiveLinkSocket::LiveLinkSocket(const char* name, bool networkAccess) : loopHolder_(RunLoop::currentShared()), loop_(*loopHolder_)
{
    std::snprintf(name_, sizeof name_, "%s", name ? name : "");
    listen(networkAccess);
}

LiveLinkSocket::~LiveLinkSocket()
{
    if (advertiser_ && advertised_)
        advertiser_->unregisterService();
    advertiser_.reset();
    tcp_.reset();
    if (connection_)
        connection_->close();
    connection_.reset();
}

void LiveLinkSocket::listen(bool networkAccess)
{
    tcp_.reset(new TcpListener(loop_));
    if (!tcp_->listen(networkAccess, 0, [this](int fd) { connectionAccepted(fd); })) {
        tcp_.reset();
        return;
    }
    port_ = tcp_->port();
    // Only a server that others on the network may reach is announced there.
    if (networkAccess)
        advertise();
}

void LiveLinkSocket::advertise()
{
    char type[kNameSize + 8];
    std::snprintf(type, sizeof type, "_%s._tcp", name_);
    advertiser_ = ServiceAdvertiser::create();
    advertised_ = advertiser_->registerService(type, "local", "", port_);
    if (!advertised_) {
        advertiser_.reset();
        std::fputs("could not register Bonjour service\n", stderr);
    }
}

bool LiveLinkSocket::isListening() const
{
    return tcp_ && tcp_->isListening();
}

bool LiveLinkSocket::isConnected() const
{
    return connection_ && connection_->isOpen();
}

std::uint32_t LiveLinkSocket::boundAddress() const
{
    return tcp_ ? tcp_->boundAddress() : 0;
}

void LiveLinkSocket::setListener(LiveLinkServer* listener, void* context, std::uint8_t* buffer, int capacity)
{
    listener_ = listener;
    context_ = context;
    buffer_ = buffer;
    capacity_ = buffer ? capacity : 0;
    fill_ = 0;
    if (connection_)
        connection_->setReading(buffer_ != nullptr);
}

int LiveLinkSocket::write(const void* bytes, int count)
{
    if (!isConnected() || count < 0)
        return -1;
    return static_cast<int>(connection_->write(bytes, static_cast<size_t>(count)));
}

void LiveLinkSocket::connectionAccepted(int fd)
{
    if (isConnected()) {
        // One client at a time: the newcomer is turned away, the first keeps its link.
        ::close(fd);
        return;
    }
    connection_.reset(new TcpConnection(loop_, fd));
    fill_ = 0;
    connection_->setReadableCallback([this] { readAvailable(); });
    connection_->setReading(buffer_ != nullptr);
    if (listener_)
        listener_->connectionOpened(0);
}

void LiveLinkSocket::readAvailable()
{
    if (!isConnected())
        return;
    if (!buffer_) {
        connection_->setReading(false);
        return;
    }
    // Reads until the socket has nothing more (a bounded number of times, so
    // that a client sending without pause cannot hold the loop).
    for (int reads = 0; reads < kReadsPerWakeup && isConnected(); ++reads) {
        const long n = connection_->read(buffer_ + fill_, static_cast<size_t>(capacity_ - fill_));
        if (n == -2)
            return;
        if (n <= 0) {
            closeConnection();
            return;
        }
        fill_ += static_cast<int>(n);
        if (!takeBytes(nullptr, 0))
            return;
    }
}

bool LiveLinkSocket::takeBytes(const std::uint8_t* bytes, int count)
{
    if (!buffer_)
        return true;
    // Bytes handed in from outside the connection are appended as a read would.
    if (bytes && count > 0) {
        const int room = capacity_ - fill_;
        const int n = count < room ? count : room;
        std::memcpy(buffer_ + fill_, bytes, static_cast<size_t>(n));
        fill_ += n;
    }
    if (fill_ == 0 || !listener_)
        return true;
    const int total = fill_;
    int used = listener_->parse(context_, total);
    if (used < 0)
        used = 0;
    if (used > total)
        used = total;
    if (used > 0 && used < total)
        std::memmove(buffer_, buffer_ + used, static_cast<size_t>(total - used));
    fill_ = total - used;
    if (fill_ >= capacity_) {
        // Full and nothing used: no later read could ever complete the message.
        closeConnection();
        fill_ = 0;
        return false;
    }
    return true;
}

void LiveLinkSocket::closeConnection()
{
    // A client's leftover bytes must never be read as the next client's.
    fill_ = 0;
    if (!connection_)
        return;
    connection_->close();
    connection_.reset();
    if (listener_)
        listener_->connectionClosed();
}
