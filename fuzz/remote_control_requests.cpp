// Bytes from a remote-control client, delivered in reads of varying size
// (the first byte chooses them) to the session's receive buffer over a multi
// of stand-in parts. Every request that gets through must name a parameter of
// the key table (or a live slot, or a circular-controller switch) with a value
// in 0 .. 1, and the buffer never overflows.
#include "FuzzSupport.h"
#include "LiveLinkSocket.h"
#include "PreferenceStore.h"
#include "RemoteControlSession.h"
#include "../tests/plugin/RemoteStandIns.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

class CheckingHost : public remote_test::RecordingHost {
public:
    explicit CheckingHost(DadudOzuduv* master) : RecordingHost(master), master_(master) { apply = false; }
    void parameterChanged(int index, int, int, float value) override
    {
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
    if (size == 0)
        return 0;
    LiveLinkSocket& socket = *world.session->socket();
    const int chunk = 1 + data[0] % 64;
    ++data;
    --size;
    while (size > 0) {
        const int room = RemoteControlSession::kReceiveBufferSize - socket.fill();
        int n = static_cast<int>(size) < chunk ? static_cast<int>(size) : chunk;
        if (n > room)
            n = room;
        socket.takeBytes(data, n);
        if (socket.fill() < 0 || socket.fill() >= RemoteControlSession::kReceiveBufferSize)
            std::abort();
        data += n;
        size -= static_cast<size_t>(n);
    }
    // The client leaves: what it left unread goes with it.
    world.session->connectionClosed();
    socket.closeConnection();
    if (socket.fill() != 0)
        std::abort();
    world.multi->navigator.steps.clear();
    for (int i = 0; i < 8; ++i)
        world.multi->standIn(i).navigator.steps.clear();
    return 0;
}
