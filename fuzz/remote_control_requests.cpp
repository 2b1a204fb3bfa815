// Bytes from a remote-control client, delivered in reads of varying size
// (the first byte chooses them) to a fresh client place of the session, over a
// multi of stand-in parts; the second byte chooses whether the client opens
// with a well-formed handshake. Without the handshake no request may get
// through; with it, every request that gets through must name a parameter of
// the key table (or a live slot, or a circular-controller switch) with a value
// in 0 .. 1. The buffer never overflows, and a closed client leaves nothing.
#include "FuzzSupport.h"
#include "LiveLinkHandshake.h"
#include "LiveLinkSocket.h"
#include "PreferenceStore.h"
#include "RemoteControlSession.h"
#include "../tests/plugin/RemoteStandIns.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class CheckingHost : public remote_test::RecordingHost {
public:
    explicit CheckingHost(DadudOzuduv* master) : RecordingHost(master), master_(master) { apply = false; }
    void parameterChanged(int index, int, int, float value) override
    {
        if (!allowed)
            std::abort();
        const bool keyed = RemoteControlSession::keyOfTarget(index) >= 0;
        const bool liveSlot = index >= 26 && index < 26 + master_->getPartCount();
        const bool switchOfPart = index >= DadudOzuduv::kFirstPartParameter &&
                                  (index - DadudOzuduv::kFirstPartParameter) % 2974 == 2546;
        if (!keyed && !liveSlot && !switchOfPart)
            std::abort();
        if (!std::isfinite(value) || value < 0.0f || value > 1.0f)
            std::abort();
        master_->setParameter(index, 0, 0, value);
    }
    bool allowed = false;

private:
    DadudOzuduv* master_;
};

struct World {
    World()
    {
        SimpleString path((brastel::fuzz::sandbox() + "/User Settings.xml").c_str());
        PreferenceStore::initialize(&path);
        multi.reset(new remote_test::StandInMulti);
        multi->constructPartEngines(nullptr);
        host.reset(new CheckingHost(multi.get()));
        multi->setHostListener(host.get());
        multi->navigator.names = {"A", "B"};
        session.reset(new RemoteControlSession(multi.get()));
    }
    std::unique_ptr<remote_test::StandInMulti> multi;
    std::unique_ptr<CheckingHost> host;
    std::unique_ptr<RemoteControlSession> session;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    if (size < 2)
        return 0;
    LiveLinkSocket& socket = *world.session->socket();
    const int chunk = 1 + data[0] % 64;
    const bool shakeHands = data[1] & 1;
    data += 2;
    size -= 2;
    std::vector<std::uint8_t> bytes;
    if (shakeHands) {
        std::uint8_t hello[64];
        const int n = livelink::writeHandshake(LiveLinkServer::kServiceName, livelink::kProtocolVersion, hello,
                                               sizeof hello);
        bytes.assign(hello, hello + n);
    }
    bytes.insert(bytes.end(), data, data + size);
    // Only bytes that begin with the handshake may lead to a request.
    int used = 0;
    world.host->allowed = livelink::readHandshake(bytes.data(), static_cast<int>(bytes.size()),
                                                  LiveLinkServer::kServiceName, &used) == livelink::Handshake::kAccepted;
    const int client = socket.connectionAccepted(-1);
    if (client < 0)
        std::abort();
    size_t at = 0;
    while (at < bytes.size() && socket.isClientOpen(client)) {
        const int room = LiveLinkSocket::kBufferSize - socket.fill(client);
        int n = static_cast<int>(bytes.size() - at) < chunk ? static_cast<int>(bytes.size() - at) : chunk;
        if (n > room)
            n = room;
        socket.takeBytes(client, bytes.data() + at, n);
        if (socket.fill(client) < 0 || socket.fill(client) >= LiveLinkSocket::kBufferSize)
            std::abort();
        at += static_cast<size_t>(n);
    }
    // The client leaves: what it left unread goes with it.
    socket.closeClient(client);
    if (socket.fill(client) != 0 || socket.clientCount() != 0)
        std::abort();
    world.multi->navigator.steps.clear();
    for (int i = 0; i < 8; ++i)
        world.multi->standIn(i).navigator.steps.clear();
    return 0;
}
