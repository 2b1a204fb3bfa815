// The remote control on loopback, over a multi of eight stand-in parts with
// 75 programs in every list:
// - the initial synchronisation, from a client's connect until it holds every
//   message (hello, part infos, 406 values, the nine program lists). Target: 50 ms.
// - 10,000 automation changes of keyed parameters on an audio thread while a
//   client is connected. Target: no socket call and no allocation on that
//   thread (counted: the socket layer's call counter and the benchmarks'
//   allocation counter, for that thread only), nothing dropped.
#include "RemoteControlSession.h"
#include "LiveLinkHandshake.h"
#include "LiveLinkServer.h"
#include "LiveLinkSocket.h"
#include "PreferenceStore.h"
#include "RunLoop.h"
#include "TcpSocket.h"
#include "../../tests/plugin/RemoteStandIns.h"
#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Puts a remote control session and its loopback client on one thread and measures both directions
// of interest: the first full send to a new client, and the cost of parameter changes on a second
// thread. World builds the parts, the names and the session once, and both benchmarks share it.
// Each goes through connect, receive and disconnect in that order. The session's side advances
// only while receive or disconnect steps the run loop, and arrivals are checked by byte count, not
// by content.
struct World {
    World()
    {
        PreferenceStore::releaseShared();
        // mkdtemp overwrites the X's in place, so this has to be a writable array. If it fails,
        // path stays empty.
        char folder[] = "/tmp/remotebenchXXXXXX";
        if (::mkdtemp(folder))
            path = std::string(folder) + "/User Settings.xml";
        SimpleString p(path.c_str());
        PreferenceStore::initialize(&p);
        multi.reset(new remote_test::StandInMulti);
        multi->constructPartEngines(nullptr);
        for (int n = 0; n < 75; ++n)
            multi->navigator.names.push_back("Multi program " + std::to_string(n));
        for (int i = 0; i < 8; ++i) {
            for (int n = 0; n < 75; ++n)
                multi->standIn(i).navigator.names.push_back("Part " + std::to_string(i) + " program " +
                                                            std::to_string(n));
            // Held to the end of this pass, so the name is written under the patch's own mutex,
            // taken anew for each part.
            std::lock_guard<std::mutex> guard(multi->part(i)->currentPatch().mutex);
            multi->part(i)->currentPatch().name.assign(("Patch of part " + std::to_string(i)).c_str());
        }
        session.reset(new RemoteControlSession(multi.get()));
        // What a synchronisation sends, counted from the texts.
        syncBytes = 4 + 406 * 11;
        // One length serves all eight names, since the part number is a single digit: 5 + 15 = 20
        // bytes each, 160 together.
        for (int i = 0; i < 8; ++i)
            syncBytes += 5 + std::strlen("Patch of part 0");
        for (const auto& n : multi->navigator.names)
            syncBytes += 5 + n.size();
        for (int i = 0; i < 8; ++i)
            for (const auto& n : multi->standIn(i).navigator.names)
                syncBytes += 6 + n.size();
    }
    // Returns a descriptor the caller must hand to disconnect. The kernel completes a loopback
    // connection to a listening socket by itself, so this blocking call needs no run loop step;
    // the session notices the client later, in receive. Any failure aborts the process.
    int connect()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(session->socket()->port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            std::abort();
        std::uint8_t hello[64];
        const int n = livelink::writeHandshake(LiveLinkServer::kServiceName, livelink::kProtocolVersion, hello, sizeof hello);
        if (::send(fd, hello, static_cast<size_t>(n), 0) != n)
            std::abort();
        return fd;
    }
    // Steps the run loop and reads until `want` bytes arrived.
    size_t receive(int fd, size_t want)
    {
        size_t got = 0;
        char b[65536];
        // The sender runs on this same thread, so stepping and reading must alternate. The cap
        // turns a stalled transfer into a short count instead of a hang.
        for (int spins = 0; got < want && spins < 200000; ++spins) {
            RunLoop::current().runOnce(0);
            ssize_t n;
            // Drains until nothing waits or the peer has closed. A blocking recv would stop the
            // run loop that has to produce the next bytes. Whole chunks are counted, so the result
            // can exceed want, and the callers' equality checks catch surplus bytes too.
            while ((n = ::recv(fd, b, sizeof b, MSG_DONTWAIT)) > 0)
                got += static_cast<size_t>(n);
        }
        return got;
    }
    // Steps the run loop after closing until the session has noticed, so that the next connect
    // does not meet a session still holding the old client.
    void disconnect(int fd)
    {
        ::close(fd);
        for (int spins = 0; session->socket()->isConnected() && spins < 100000; ++spins)
            RunLoop::current().runOnce(1);
    }
    std::string path;
    std::unique_ptr<remote_test::StandInMulti> multi;
    // Declared after multi so that it is destroyed first: it was given a raw pointer to it.
    std::unique_ptr<RemoteControlSession> session;
    // With the names built above: 4470 + 160 + 1565 for the multi list + 8 * 1715 for the part
    // lists = 19915.
    size_t syncBytes = 0;
};

World& world()
{
    // Built on the first call, which both benchmarks make before their loops, so the setup is
    // never timed.
    static World w;
    return w;
}

void BM_InitialSynchronisation(benchmark::State& state)
{
    World& w = world();
    double worst = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int fd = w.connect();
        const size_t got = w.receive(fd, w.syncBytes);
        // Read before disconnect, which keeps the teardown out of the figure.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (seconds > worst)
            worst = seconds;
        if (got != w.syncBytes)
            state.SkipWithError("the synchronisation did not arrive whole");
        w.disconnect(fd);
    }
    state.counters["bytes"] = static_cast<double>(w.syncBytes);
    state.counters["worst_ms"] = worst * 1000.0;
    state.counters["target_ms"] = 50;
}
BENCHMARK(BM_InitialSynchronisation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_AutomationWithClientConnected(benchmark::State& state)
{
    World& w = world();
    const int fd = w.connect();
    // Takes the synchronisation off the socket first; otherwise its bytes would be counted among
    // the changes below.
    w.receive(fd, w.syncBytes);
    constexpr int kChanges = 10000;
    long allocations = 0, socketCalls = 0;
    double total = 0.0;
    long rounds = 0;
    // The session's count runs on across benchmarks, so only the difference is reported.
    const long droppedBefore = w.session->droppedNotifications();
    // The count means something only if the hook sees an allocation made there.
    bool hookSees = false;
    std::thread probe([&] {
        countingThisThread = true;
        const long before = threadAllocations.load();
        // A compiler may remove a matched new and delete; the volatile write gives it a reason to
        // keep them.
        delete new volatile int(1);
        hookSees = threadAllocations.load() > before;
        countingThisThread = false;
    });
    probe.join();
    if (!hookSees)
        state.SkipWithError("the allocation hook sees no allocation");
    for (auto _ : state) {
        double seconds = 0.0;
        std::thread audio([&] {
            countingThisThread = true;
            // The baselines are taken inside the thread, so what starting it costs is left out.
            const long allocationsBefore = threadAllocations.load();
            const long callsBefore = platformSocketCalls();
            const auto start = std::chrono::steady_clock::now();
            for (int n = 0; n < kChanges; ++n) {
                // Eight changes go to the parts, then eight to the master, in turn: n = 5 sets
                // part 5's parameter, n = 13 sets 112 + 5 to 13/997. The modulo keeps values below
                // 1.
                const int i = n & 7;
                // A level of the master and a filter cutoff of a part: both keyed.
                if (n & 8)
                    w.multi->setParameter(112 + i, 0, 0, float(n % 997) / 997.0f);
                else
                    w.multi->setParameter(DadudOzuduv::kFirstPartParameter + 2974 * i + 310, 0, 0,
                                          float(n % 991) / 991.0f);
            }
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            socketCalls += platformSocketCalls() - callsBefore;
            allocations += threadAllocations.load() - allocationsBefore;
            countingThisThread = false;
        });
        // After the join the captured plain variables can be read without a race. This thread
        // steps no run loop while it waits, so all 10,000 changes are made before receive begins
        // to send them, outside the timed span.
        audio.join();
        state.SetIterationTime(seconds);
        total += seconds;
        ++rounds;
        // The run loop sends what the audio thread queued.
        if (w.receive(fd, size_t(kChanges) * 11) != size_t(kChanges) * 11)
            state.SkipWithError("the changes did not all arrive");
    }
    w.disconnect(fd);
    // For example, one round of 0.002 s gives 0.002 * 1e9 / 10000 = 200 ns. Without a completed
    // round it reports 0 instead of dividing by zero.
    state.counters["ns_per_change"] = rounds ? total * 1e9 / (double(rounds) * kChanges) : 0.0;
    state.counters["audio_allocations"] = static_cast<double>(allocations);
    state.counters["audio_socket_calls"] = static_cast<double>(socketCalls);
    state.counters["dropped"] = static_cast<double>(w.session->droppedNotifications() - droppedBefore);
}
BENCHMARK(BM_AutomationWithClientConnected)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

} // namespace
