// The shell's own idle thread: ticks at its period after the first delay,
// sleeps between them without waking, and leaves at once when told to stop,
// from any thread or from its own tick.
#include "IdleStandIn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::set<std::string> taskIds()
{
    std::set<std::string> ids;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ids.insert(e->d_name);
        closedir(d);
    }
    return ids;
}

// The times the thread has gone to sleep of its own accord.
long voluntarySwitches(const std::string& task)
{
    long switches = -1;
    if (FILE* f = std::fopen(("/proc/self/task/" + task + "/status").c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "voluntary_ctxt_switches:", 24) == 0)
                switches = std::strtol(line + 24, nullptr, 10);
        std::fclose(f);
    }
    return switches;
}

} // namespace

TEST(IdleStandIn, TicksAfterTheFirstDelayAndThenOncePerInterval)
{
    std::atomic<int> ticks{0};
    Clock::time_point first{};
    const auto start = Clock::now();
    IdleStandIn standIn(100, 20, [&] {
        if (ticks.fetch_add(1) == 0)
            first = Clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ticks.load(), 0) << "nothing before the first delay";
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    const int seen = standIn.ticks();
    standIn.requestStop();
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(first - start).count(), 100);
    // 400 ms of 20-ms periods after the first tick: 21, less what a busy
    // machine delays (a late tick moves the next ones, never doubles them).
    EXPECT_GE(seen, 12);
    EXPECT_LE(seen, 21);
    EXPECT_EQ(seen, ticks.load());
}

TEST(IdleStandIn, SleepsBetweenTicksWithoutWakingAndAStopWakesItAtOnce)
{
    const std::set<std::string> before = taskIds();
    auto standIn = std::make_unique<IdleStandIn>(200, 200, [] {});
    std::string task;
    for (int wait = 0; task.empty() && wait < 100; ++wait) {
        for (const std::string& id : taskIds())
            if (!before.count(id))
                task = id;
        if (task.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(task.empty()) << "the stand-in's thread";
    const long start = voluntarySwitches(task);
    ASSERT_GE(start, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const long slept = voluntarySwitches(task) - start;
    // Five ticks in the second: a thread that looked for a stop every few
    // milliseconds would have gone to sleep hundreds of times.
    EXPECT_LE(slept, 12) << "times the idle thread went to sleep in one second";
    EXPECT_GE(standIn->ticks(), 3);
    EXPECT_LE(standIn->ticks(), 6);

    // A stop in the middle of a long wait: the thread leaves and is joined at once.
    auto sleeper = std::make_unique<IdleStandIn>(60000, 60000, [] {});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto at = Clock::now();
    sleeper.reset();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - at).count(), 500);
}

TEST(IdleStandIn, ATickThatAsksForTheStopIsTheLast)
{
    std::atomic<int> ticks{0};
    IdleStandIn* self = nullptr;
    std::atomic<bool> ready{false};
    IdleStandIn standIn(0, 5, [&] {
        while (!ready.load())
            std::this_thread::yield();
        if (ticks.fetch_add(1) + 1 == 3)
            self->requestStop();
    });
    self = &standIn;
    ready.store(true);
    for (int wait = 0; !standIn.stopRequested() && wait < 2000; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(standIn.stopRequested());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ticks.load(), 3);
    EXPECT_EQ(standIn.ticks(), 3);
}
