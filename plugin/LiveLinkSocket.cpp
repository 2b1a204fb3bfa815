/*
 * Accepts TCP connections into a fixed table of places and carries their bytes through the
 * handshake to the listener's parser. A readable connection leads to readAvailable, which reads
 * into the place's buffer, and then to takeBytes, which checks the handshake, parses and keeps the
 * unused rest. The listener may close a client while it is being called, so takeBytes looks at the
 * open flag again after each such call. A repeating timer drives checkDeadlines, and closeClient
 * is the one way a place is emptied.
 */
#include "LiveLinkSocket.h"

#include "DiagnosticsLog.h"
#include "LiveLinkHandshake.h"
#include "LiveLinkServer.h"
#include "RunLoop.h"
#include "ServiceAdvertiser.h"
#include "TcpSocket.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

// The shared pointer is declared before the reference, so it is initialised first and keeps the
// run loop alive as long as the socket uses it.
LiveLinkSocket::LiveLinkSocket(const char* name, bool networkAccess) : loopHolder_(RunLoop::currentShared()), loop_(*loopHolder_)
{
    std::snprintf(name_, sizeof name_, "%s", name ? name : "");
    listen(networkAccess);
    timer_ = loop_.addTimer(kDeadlineCheckMs, true, [this] { checkDeadlines(); });
}

LiveLinkSocket::~LiveLinkSocket()
{
    // The timer's callback holds a bare pointer to this object, so it goes before anything that
    // checkDeadlines touches.
    loop_.removeTimer(timer_);
    if (advertiser_ && advertised_)
        advertiser_->unregisterService();
    advertiser_.reset();
    tcp_.reset();
    // Nobody is told any more: the listener is going with the socket.
    listener_ = nullptr;
    closeAllClients();
}

void LiveLinkSocket::listen(bool networkAccess)
{
    tcp_.reset(new TcpListener(loop_));
    // On failure the object stays usable without a listener: isListening answers false and the
    // port remains 0.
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
    // Room for the longest name: 255 characters, the leading underscore, the six of "._tcp" with
    // its separator, and the closing zero make 263 of 264 bytes.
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
    for (const Client& c : clients_)
        if (c.open && c.shaken)
            return true;
    return false;
}

bool LiveLinkSocket::isClientOpen(int client) const
{
    return validClient(client) && clients_[client].open;
}

bool LiveLinkSocket::hasShakenHands(int client) const
{
    return validClient(client) && clients_[client].open && clients_[client].shaken;
}

int LiveLinkSocket::clientCount() const
{
    int n = 0;
    for (const Client& c : clients_)
        n += c.open ? 1 : 0;
    return n;
}

int LiveLinkSocket::fill(int client) const
{
    return validClient(client) ? clients_[client].fill : 0;
}

std::uint32_t LiveLinkSocket::boundAddress() const
{
    return tcp_ ? tcp_->boundAddress() : 0;
}

void LiveLinkSocket::setListener(LiveLinkServer* listener)
{
    // Connections accepted while there was no listener start being read here; passing null pauses
    // them all again.
    listener_ = listener;
    for (Client& c : clients_)
        if (c.connection)
            c.connection->setReading(listener_ != nullptr);
}

void LiveLinkSocket::setTimeouts(int handshakeMs, int idleMs)
{
    handshakeMs_ = handshakeMs;
    idleMs_ = idleMs;
    // Open clients get a full new period from now, whatever part of the old one had passed.
    const Clock::time_point now = Clock::now();
    for (Client& c : clients_)
        if (c.open)
            c.deadline = now + std::chrono::milliseconds(c.shaken ? idleMs_ : handshakeMs_);
}

int LiveLinkSocket::write(int client, const void* bytes, int count)
{
    if (!validClient(client) || count < 0)
        return -1;
    Client& c = clients_[client];
    if (!c.open || !c.connection || !c.connection->isOpen())
        return -1;
    const long written = c.connection->write(bytes, static_cast<size_t>(count));
    // A client that stopped reading would miss messages from here on: it goes.
    if (written < 0)
        c.backedUp = true;
    // A failed write only marks the client. It stays open until checkDeadlines runs, so a listener
    // that writes from inside parse does not lose the client in the middle of that call.
    return static_cast<int>(written);
}

void LiveLinkSocket::broadcast(const void* bytes, int count)
{
    for (int i = 0; i < kMaxClients; ++i)
        if (clients_[i].open && clients_[i].shaken)
            write(i, bytes, count);
}

int LiveLinkSocket::connectionAccepted(int fd)
{
    int client = -1;
    // Takes the lowest free number, so numbers are reused and a listener must drop what it kept
    // for a client once connectionClosed is called.
    for (int i = 0; i < kMaxClients && client < 0; ++i)
        if (!clients_[i].open)
            client = i;
    if (client < 0) {
        // Connections that never shake hands must not keep the places from a
        // client that will: the one waiting longest for its handshake goes.
        for (int i = 0; i < kMaxClients; ++i)
            if (!clients_[i].shaken && (client < 0 || clients_[i].deadline < clients_[client].deadline))
                client = i;
        // All handshake deadlines are set with the same period, so the earliest belongs to the
        // client that has waited longest; among equal ones the lowest number goes. The listener is
        // not told, as it never heard of that client.
        if (client >= 0) {
            logMessage("Remote control: client %d, still without a handshake, made room for a newcomer", client);
            closeClient(client);
        }
    }
    if (client < 0) {
        // Every place is taken: the newcomer is turned away, the others keep theirs.
        if (fd >= 0)
            ::close(fd);
        ++refused_;
        logMessage("Remote control: %d clients connected, a further one turned away", kMaxClients);
        return -1;
    }
    Client& c = clients_[client];
    c.open = true;
    c.shaken = false;
    c.backedUp = false;
    c.fill = 0;
    c.deadline = Clock::now() + std::chrono::milliseconds(handshakeMs_);
    if (fd >= 0) {
        c.connection.reset(new TcpConnection(loop_, fd));
        // The callback carries the place's number. closeClient drops the connection before the
        // place is free for another, so a number never leads to two connections at once.
        c.connection->setReadableCallback([this, client] { readAvailable(client); });
        c.connection->setReading(listener_ != nullptr);
    }
    return client;
}

void LiveLinkSocket::readAvailable(int client)
{
    if (!validClient(client))
        return;
    Client& c = clients_[client];
    if (!c.open || !c.connection)
        return;
    // Reading is switched off so that waiting data does not keep waking the loop; setListener
    // switches it on again.
    if (!listener_) {
        c.connection->setReading(false);
        return;
    }
    // A bounded turn: what is left is read at the loop's next wake-up, after
    // the other clients had theirs.
    for (int reads = 0; reads < kReadsPerTurn && c.open; ++reads) {
        // Each read gets only the room left behind the unparsed bytes: with 10 held, at most 246.
        // A whole turn is thus limited to 16 reads, or 4096 bytes.
        const long n = c.connection->read(c.buffer + c.fill, static_cast<size_t>(kBufferSize - c.fill));
        // An answer of -2 ends the turn and keeps the client; zero and the other negative answers
        // close it.
        if (n == -2)
            return;
        if (n <= 0) {
            closeClient(client);
            return;
        }
        c.fill += static_cast<int>(n);
        // The bytes are already in the buffer, so null is passed and takeBytes goes straight to
        // checking and parsing.
        if (!takeBytes(client, nullptr, 0))
            return;
    }
}

bool LiveLinkSocket::takeBytes(int client, const std::uint8_t* bytes, int count)
{
    if (!validClient(client) || !clients_[client].open)
        return false;
    Client& c = clients_[client];
    // Bytes handed in from outside the connection are appended as a read would.
    if (bytes && count > 0) {
        const int room = kBufferSize - c.fill;
        const int n = count < room ? count : room;
        std::memcpy(c.buffer + c.fill, bytes, static_cast<size_t>(n));
        c.fill += n;
    }
    if (!c.shaken) {
        int used = 0;
        const livelink::Handshake verdict = livelink::readHandshake(c.buffer, c.fill, name_, &used);
        // The partial handshake stays at the front of the buffer and is checked again from its
        // first byte when more arrives.
        if (verdict == livelink::Handshake::kIncomplete)
            return true;
        if (verdict != livelink::Handshake::kAccepted) {
            ++refused_;
            logMessage("Remote control: a client sent %s and was closed", livelink::handshakeText(verdict));
            closeClient(client);
            return false;
        }
        // A client may send its first message along with the handshake: of 20 bytes with 16 used,
        // the last 4 move to the front and are parsed below in this same call.
        c.fill -= used;
        std::memmove(c.buffer, c.buffer + used, static_cast<size_t>(c.fill));
        // Set before the listener is told, so that a broadcast made from connectionOpened already
        // reaches the new client.
        c.shaken = true;
        c.deadline = Clock::now() + std::chrono::milliseconds(idleMs_);
        if (listener_)
            listener_->connectionOpened(client);
        if (!c.open)
            return false;
    }
    if (c.fill == 0 || !listener_)
        return true;
    const int total = c.fill;
    int used = listener_->parse(client, c.buffer, total);
    // A client closed during parse has had its fill cleared, so the counts taken before the call
    // must not be written back.
    if (!c.open)
        return false;
    if (used < 0) {
        closeClient(client);
        return false;
    }
    // Keeps the size of the move below from going negative when the listener claims more than it
    // was given.
    if (used > total)
        used = total;
    if (used > 0) {
        std::memmove(c.buffer, c.buffer + used, static_cast<size_t>(total - used));
        // Only used bytes put off the idle deadline; an unfinished message that trickles in does
        // not.
        c.deadline = Clock::now() + std::chrono::milliseconds(idleMs_);
    }
    // With 100 bytes held and 60 used, 40 now lie at the front and the next read appends after
    // them.
    c.fill = total - used;
    if (c.fill >= kBufferSize) {
        // Full and nothing used: no later read could ever complete the message.
        closeClient(client);
        return false;
    }
    return true;
}

void LiveLinkSocket::checkDeadlines()
{
    for (int i = 0; i < kMaxClients; ++i) {
        Client& c = clients_[i];
        if (!c.open)
            continue;
        if (c.backedUp) {
            logMessage("Remote control: client %d read too slowly and was closed", i);
            closeClient(i);
            continue;
        }
        if (Clock::now() < c.deadline)
            continue;
        // Whatever arrived while the loop was busy elsewhere counts first.
        readAvailable(i);
        // The read may have closed the client or moved its deadline, so both are looked at again.
        if (c.open && Clock::now() >= c.deadline) {
            logMessage("Remote control: client %d %s and was closed", i,
                       c.shaken ? "sent nothing for too long" : "gave no handshake in time");
            closeClient(i);
        }
    }
}

void LiveLinkSocket::closeClient(int client)
{
    if (!validClient(client))
        return;
    Client& c = clients_[client];
    if (!c.open)
        return;
    // Remembered because the flag is cleared before the listener is told.
    const bool wasShaken = c.shaken;
    // Cleared first, so a nested call for the same client returns at once.
    c.open = false;
    c.shaken = false;
    c.backedUp = false;
    // A client's leftover bytes must never be read as the next client's.
    c.fill = 0;
    if (c.connection) {
        c.connection->close();
        c.connection.reset();
    }
    // Told last, when the place is already empty: the listener sees the client as closed, and a
    // write to it answers -1.
    if (wasShaken && listener_)
        listener_->connectionClosed(client);
}

void LiveLinkSocket::closeAllClients()
{
    for (int i = 0; i < kMaxClients; ++i)
        closeClient(i);
}
