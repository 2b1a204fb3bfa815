// The shell's life between the host's idle calls: the work that waits for the
// main thread runs at every idle call, or, from a host that gives none, on a
// stand-in thread of the plug-in's own that counts as the main thread while
// it works and never overlaps the host's main-thread requests; the initial
// multi at the host's first resume.
#include "PlatformServices.h"
#include "PlatformStandIn.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Who ran the parts' main-thread tasks, and whether a host request was under way then.
struct TaskLog {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::vector<bool> asMain;
    std::atomic<int> calls{0};
    std::atomic<bool> inRequest{false};
    std::atomic<int> overlaps{0};
    int callsOn(std::thread::id id)
    {
        std::lock_guard<std::mutex> guard(mutex);
        int n = 0;
        for (auto t : threads)
            n += t == id ? 1 : 0;
        return n;
    }
    bool allAsMain()
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (bool b : asMain)
            if (!b)
                return false;
        return true;
    }
};
TaskLog* log = nullptr;

class RecordingPart : public StandInPart {
public:
    int runMainThreadTasks() override
    {
        if (log->inRequest.load())
            ++log->overlaps;
        {
            std::lock_guard<std::mutex> guard(log->mutex);
            log->threads.push_back(std::this_thread::get_id());
            log->asMain.push_back(isMainThread());
        }
        ++log->calls;
        return 0;
    }
};

class RecordingMaster : public StandInMaster {
public:
    MasterPart* createPartEngine(int, void*) override { return new RecordingPart; }
    // A slow restore, to see whether the stand-in works meanwhile.
    int setChunk(const void*, int, int) override
    {
        log->inRequest.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        log->inRequest.store(false);
        return 1;
    }
};

class IdleShell : public VstMappedInstrument {
public:
    explicit IdleShell(VstHostCallback host) : VstMappedInstrument(host, 1, kHostParameterCount) {}
    DadudOzuduv* getEngine() override
    {
        if (!master_) {
            master_ = new RecordingMaster;
            master_->setHostListener(this);
        }
        return master_;
    }
    void processReplacing(float**, float**, std::int32_t) override {}
    std::int32_t setChunk(void* data, std::int32_t size, bool preset) override
    {
        return getEngine()->setChunk(data, size, preset ? 1 : 0);
    }
};

AEffect* idleShellEntry(VstHostCallback host)
{
    if (host(nullptr, kHostVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    auto* shell = new IdleShell(host);
    shell->resumeFromEntry();
    return shell->getAeffect();
}

struct IdleFixture : ::testing::Test {
    void SetUp() override { log = &taskLog; }
    void TearDown() override
    {
        host.unload();
        log = nullptr;
    }
    void start(bool suppliesIdle)
    {
        host.suppliesIdle = suppliesIdle;
        ASSERT_TRUE(host.start(idleShellEntry)) << host.error();
        shell = static_cast<IdleShell*>(host.effect()->object);
        master = static_cast<RecordingMaster*>(shell->master());
        resumed = Clock::now();
        host.startPlaying(44100.0f, 128);
    }
    void waitUntil(int msAfterResume) { std::this_thread::sleep_until(resumed + std::chrono::milliseconds(msAfterResume)); }
    // Whether the stand-in has run `ticks` ticks, waiting for it as long as a busy
    // machine may keep its thread from running.
    bool waitForTicks(int ticks)
    {
        for (int i = 0; i < 30000 && shell->standInTicks() < ticks; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return shell->standInTicks() >= ticks;
    }

    ScopedStore store;
    TaskLog taskLog;
    VstHost host;
    IdleShell* shell = nullptr;
    RecordingMaster* master = nullptr;
    Clock::time_point resumed;
};

} // namespace

TEST_F(IdleFixture, WithoutIdleCallsAStandInThreadDoesTheMainThreadsWork)
{
    start(true);
    EXPECT_EQ(host.idleRequests, 1);
    const std::thread::id self = std::this_thread::get_id();
    const int atResume = taskLog.calls.load();
    EXPECT_EQ(atResume, 2) << "the resume's own pass over both parts, on the host's thread";
    EXPECT_EQ(shell->standInFirstDelayMs(), VstMappedInstrument::kIdleWaitMs);
    waitUntil(150);
    // Read before the clock: a late wake-up of this thread proves nothing either way.
    const int early = shell->standInTicks();
    if (Clock::now() - resumed < std::chrono::milliseconds(VstMappedInstrument::kIdleWaitMs))
        EXPECT_EQ(early, 0) << "the host has 200 ms to send its first idle call";
    // The first tick 200 ms after the resume, then one each 10-ms period at most (a
    // late tick moves the next ones, never doubles them); the ticks go on.
    waitUntil(400);
    const int seen = shell->standInTicks();
    const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - resumed).count());
    EXPECT_LE(seen, 1 + (ms - VstMappedInstrument::kIdleWaitMs) / VstMappedInstrument::kStandInIntervalMs) << ms;
    ASSERT_TRUE(waitForTicks(10));
    EXPECT_GT(taskLog.calls.load(), atResume);
    EXPECT_EQ(taskLog.callsOn(self), atResume) << "every later pass ran on the stand-in's thread";
    EXPECT_TRUE(taskLog.allAsMain()) << "the stand-in's thread counts as the main thread while it works";

    // The host's first idle call stops it for good.
    host.dispatch(kPluginIdle);
    EXPECT_FALSE(shell->standInRunning());
    // No tick starts after the stop; one the stand-in had begun may still end
    // (and count) whenever its thread gets to run again.
    const int atStop = shell->standInTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(shell->standInTicks(), atStop + 1);
    host.dispatch(kPluginMainsChanged, 0, 0);
    host.dispatch(kPluginMainsChanged, 0, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(shell->standInTicks(), atStop + 1) << "a later resume starts none";
    EXPECT_FALSE(shell->standInRunning()) << "a later resume starts none";
}

TEST_F(IdleFixture, AHostThatRefusesIdleGetsTheStandInAtOnce)
{
    start(false);
    // No wait for idle calls first: its first tick comes after one interval.
    EXPECT_EQ(shell->standInFirstDelayMs(), VstMappedInstrument::kStandInIntervalMs);
    EXPECT_TRUE(waitForTicks(3));
}

TEST_F(IdleFixture, InstancesWithoutIdleCallsShareOneStandInThread)
{
    start(false);
    VstHost others[2];
    std::vector<IdleShell*> shells = {shell};
    for (VstHost& other : others) {
        other.suppliesIdle = false;
        ASSERT_TRUE(other.start(idleShellEntry)) << other.error();
        other.startPlaying(44100.0f, 128);
        shells.push_back(static_cast<IdleShell*>(other.effect()->object));
    }
    for (IdleShell* s : shells)
        for (int i = 0; i < 30000 && s->standInTicks() < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (IdleShell* s : shells)
        ASSERT_GE(s->standInTicks(), 3);
    // Every instance's ticks ran on one thread, not one thread an instance.
    const std::thread::id self = std::this_thread::get_id();
    std::vector<std::thread::id> workers;
    {
        std::lock_guard<std::mutex> guard(taskLog.mutex);
        for (std::thread::id id : taskLog.threads)
            if (id != self && std::find(workers.begin(), workers.end(), id) == workers.end())
                workers.push_back(id);
    }
    EXPECT_EQ(workers.size(), 1u);

    // One instance that leaves stops none of the others' ticks.
    others[0].unload();
    const int before = shells[2]->standInTicks();
    for (int i = 0; i < 30000 && shells[2]->standInTicks() < before + 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(shells[2]->standInTicks(), before + 3);
    others[1].unload();
}

// An instance the host leaves alone rests: its stand-in ticks at the resting
// interval, until a main-thread request (which ends the rest at once) or a
// call from the audio thread (which ends it at the next tick).
TEST_F(IdleFixture, AnInstanceNobodyCallsRestsUntilTheHostCallsIt)
{
    start(false);
    const auto sleep = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
    ASSERT_TRUE(brastel::test::eventually([&] { return shell->standInResting(); }, sleep));
    EXPECT_GE(shell->standInTicks(), VstMappedInstrument::kQuietTicksBeforeRest);
    // One tick each resting interval at most: read before the clock (a late
    // wake-up of this thread only moves the clock on).
    const int atRest = shell->standInTicks();
    const auto rested = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int seen = shell->standInTicks();
    const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - rested).count());
    EXPECT_LE(seen - atRest, 1 + ms / VstMappedInstrument::kRestingIntervalMs) << ms;
    EXPECT_TRUE(shell->standInRunning());

    // A main-thread request ends the rest before it returns, and the ticks go on.
    char name[64] = {};
    host.dispatch(kPluginGetParameterName, 0, 0, name);
    EXPECT_FALSE(shell->standInResting());
    const int woken = shell->standInTicks();
    ASSERT_TRUE(brastel::test::eventually([&] { return shell->standInTicks() >= woken + 3; }, sleep));

    // A parameter change (which hosts also send from the audio thread) only
    // counts: the rest ends at the next tick.
    ASSERT_TRUE(brastel::test::eventually([&] { return shell->standInResting(); }, sleep));
    host.effect()->setParameter(host.effect(), 0, 0.5f);
    EXPECT_TRUE(brastel::test::eventually([&] { return !shell->standInResting(); }, sleep));
}

TEST_F(IdleFixture, AHostThatIdlesKeepsTheWorkOnItsOwnThread)
{
    start(true);
    bool firstInTime = false;
    for (int i = 0; i < 40; ++i) {
        host.dispatch(kPluginIdle);
        if (i == 0)
            firstInTime = Clock::now() - resumed < std::chrono::milliseconds(VstMappedInstrument::kIdleWaitMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Only a first idle call within the wait keeps the stand-in away (this thread may
    // have been kept from running that long on a busy machine).
    if (!firstInTime)
        GTEST_SKIP() << "the first idle call came after the stand-in's wait";
    EXPECT_EQ(shell->standInTicks(), 0);
    EXPECT_EQ(taskLog.callsOn(std::this_thread::get_id()), taskLog.calls.load());
    EXPECT_EQ(taskLog.calls.load(), 2 * 41);
}

TEST_F(IdleFixture, IdleCallsInQuickSuccessionStepTheInstancesLoopAtMostOnceAMillisecond)
{
    start(true);
    int steps = 0;
    const int timer = shell->runLoop()->addTimer(0, true, [&] { ++steps; });
    host.dispatch(kPluginIdle);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int callsBefore = taskLog.calls.load();
    const Clock::time_point begin = Clock::now();
    int idles = 0;
    steps = 0;
    // At least 20 ms of calls, and on until there were more calls than milliseconds
    // (a busy machine may keep this thread from running for a while).
    double ms = 0.0;
    for (;;) {
        ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        if ((ms >= 20.0 && idles > ms + 2) || ms >= 10000.0)
            break;
        host.dispatch(kPluginIdle);
        ++idles;
    }
    ASSERT_GT(idles, ms + 2) << "more idle calls than milliseconds";
    EXPECT_GE(steps, 1) << "the first call after a pause steps the loop";
    EXPECT_LE(steps, ms + 1);
    EXPECT_EQ(taskLog.calls.load() - callsBefore, 2 * idles) << "the parts' tasks run at every call";
    // A call a millisecond after the last step steps it again.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int before = steps;
    host.dispatch(kPluginIdle);
    EXPECT_EQ(steps, before + 1);
    shell->runLoop()->removeTimer(timer);
}

TEST_F(IdleFixture, TheStandInNeverWorksWhileTheHostsMainThreadIsInARequest)
{
    start(false);
    waitUntil(50);
    char state[] = "<x/>";
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(host.dispatch(kPluginSetChunk, 0, sizeof state, state), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The stand-in worked beside the requests (as soon as its thread got to run).
    EXPECT_TRUE(waitForTicks(10));
    EXPECT_EQ(taskLog.overlaps.load(), 0);
}

// A tick that found no idle calls yet and then waited for the main thread while a
// request held it comes after the host's first idle call: it does nothing, and
// from that call on the work runs on the host's thread only (renders then meet the
// parts' locks only from the host's own calls).
TEST_F(IdleFixture, AStandInTickThatWaitedThroughTheHostsFirstIdleCallLeavesTheWorkToTheHost)
{
    char state[] = "<x/>";
    for (int attempt = 0; attempt < 3; ++attempt) {
        start(false);
        ASSERT_TRUE(waitForTicks(1));
        // The request holds the main thread for 30 ms: the stand-in's next tick,
        // due 10 ms after its last, waits for it.
        EXPECT_EQ(host.dispatch(kPluginSetChunk, 0, sizeof state, state), 1);
        size_t before = 0;
        {
            std::lock_guard<std::mutex> guard(taskLog.mutex);
            before = taskLog.threads.size();
        }
        host.dispatch(kPluginIdle);
        const std::thread::id self = std::this_thread::get_id();
        // Unloading waits for a tick under way.
        host.unload();
        std::lock_guard<std::mutex> guard(taskLog.mutex);
        // The idle call's own work; a tick that got the main thread before it is no fault.
        const auto first = std::find(taskLog.threads.begin() + static_cast<std::ptrdiff_t>(before),
                                     taskLog.threads.end(), self);
        ASSERT_NE(first, taskLog.threads.end()) << "the idle call did the work";
        EXPECT_EQ(std::count_if(first, taskLog.threads.end(), [&](std::thread::id t) { return t != self; }), 0)
            << "attempt " << attempt << ": the stand-in worked after the host's first idle call";
        taskLog.threads.clear();
        taskLog.asMain.clear();
    }
}

TEST_F(IdleFixture, TheHostsFirstResumeAsksForTheInitialStateOnce)
{
    host.suppliesIdle = true;
    ASSERT_TRUE(host.start(idleShellEntry)) << host.error();
    master = static_cast<RecordingMaster*>(static_cast<IdleShell*>(host.effect()->object)->master());
    EXPECT_TRUE(master->ensureCalls.empty()) << "the entry point's own resume is not the host's";
    host.startPlaying(44100.0f, 128);
    EXPECT_EQ(master->ensureCalls, std::vector<int>{0});
    host.dispatch(kPluginMainsChanged, 0, 0);
    host.dispatch(kPluginMainsChanged, 0, 1);
    EXPECT_EQ(master->ensureCalls, std::vector<int>{0});
}

TEST_F(IdleFixture, TheThreadThatCallsTheEntryPointIsTheMainThread)
{
    bool mainThere = false, mainHere = true;
    std::thread entryThread([&] {
        ASSERT_TRUE(host.start(idleShellEntry)) << host.error();
        mainThere = isMainThread();
    });
    entryThread.join();
    mainHere = isMainThread();
    // This program's own first thread takes its place back for the tests that follow.
    platformMarkMainThread();
    EXPECT_TRUE(mainThere);
    EXPECT_FALSE(mainHere);
}
