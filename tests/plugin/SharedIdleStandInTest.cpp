// The shell's own idle thread: ticks at its period after the first delay,
// sleeps between them without waking, and leaves at once when told to stop,
// from any thread or from its own tick.
#include "SharedIdleStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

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

// The stand-in that instances share: each member ticks after its own first
// delay on the one thread, a stopped member no more, and the thread leaves
// with the last member.
TEST(SharedIdleStandIn, MembersTickOnOneThreadThatLeavesWithTheLast)
{
    std::atomic<int> early{0}, late{0};
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::set<std::string> tasks;
    auto note = [&](std::atomic<int>& count) {
        std::lock_guard<std::mutex> guard(lock);
        threads.insert(std::this_thread::get_id());
        tasks.insert(std::to_string(static_cast<long>(syscall(SYS_gettid))));
        ++count;
    };
    const auto start = Clock::now();
    auto first = SharedIdleStandIn::join(0, 10, [&] { note(early); });
    auto second = SharedIdleStandIn::join(300, 10, [&] { note(late); });
    EXPECT_EQ(second->firstDelayMs(), 300);
    for (int i = 0; i < 30000 && (first->ticks() < 5 || second->ticks() < 5); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(first->ticks(), 5);
    ASSERT_GE(second->ticks(), 5);
    EXPECT_EQ(early.load(), first->ticks());
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(threads.size(), 1u) << "one thread ticks both members";
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    }
    // The first delay holds: the later member's ticks all came after it.
    EXPECT_LE(late.load(), 1 + int((Clock::now() - start) / std::chrono::milliseconds(10)) - 30);

    // A stopped member ticks no more; the other goes on. A tick of the first that
    // began before the stop may still end and count: the one thread ticks one member
    // at a time, so once the other has ticked after the stop, that tick is over.
    first->requestStop();
    const int otherAt = second->ticks();
    for (int i = 0; i < 30000 && second->ticks() < otherAt + 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int stoppedAt = first->ticks();
    for (int i = 0; i < 30000 && second->ticks() < otherAt + 6; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(second->ticks(), otherAt + 6);
    EXPECT_EQ(first->ticks(), stoppedAt);

    // The last member to leave takes the thread with it.
    first.reset();
    second.reset();
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(taskIds().count(*tasks.begin()), 0u) << "the shared thread is joined";
}

// A member's interval may change and a member may ask for a tick: with an
// hour's interval it ticks no more until it asks, then at the next look.
TEST(SharedIdleStandIn, AMemberTicksAtTheIntervalItIsGivenAndWhenItAsks)
{
    auto member = SharedIdleStandIn::join(0, 10, [] {});
    for (int i = 0; i < 30000 && member->ticks() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(member->ticks(), 3);
    member->setIntervalMs(3600 * 1000);
    EXPECT_EQ(member->intervalMs(), 3600 * 1000);
    // The interval counts from the end of the tick after the change.
    const int changed = member->ticks();
    for (int i = 0; i < 30000 && member->ticks() <= changed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int resting = member->ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(member->ticks(), resting) << "no tick an hour early";
    member->wake();
    for (int i = 0; i < 60000 && member->ticks() == resting; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(member->ticks(), resting + 1) << "one tick at the member's asking, then the hour again";
}

// The shared thread wakes only for a look at which a member is due: with the
// one member's next tick an hour away it sleeps, where a look every step
// would have woken it thirty times in the same while.
TEST(SharedIdleStandIn, TheThreadSleepsThroughLooksAtWhichNoMemberIsDue)
{
    std::atomic<long> task{0};
    auto member = SharedIdleStandIn::join(0, 10, [&] { task.store(static_cast<long>(syscall(SYS_gettid))); });
    for (int i = 0; i < 30000 && member->ticks() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(member->ticks(), 3);
    member->setIntervalMs(3600 * 1000);
    const int changed = member->ticks();
    for (int i = 0; i < 30000 && member->ticks() <= changed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(member->ticks(), changed);
    const std::string thread = std::to_string(task.load());
    const long before = voluntarySwitches(thread);
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The sleep after the tick that set the hour may still begin in this while.
    EXPECT_LE(voluntarySwitches(thread) - before, 2);
    // A member's asking still gets its tick, and then the thread sleeps again.
    const int resting = member->ticks();
    member->wake();
    for (int i = 0; i < 60000 && member->ticks() == resting; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(member->ticks(), resting + 1);
}

// Members at a long interval tick on that interval's grid: joined at other
// moments, they are ticked in the same passes, and the thread wakes about once
// an interval for all of them instead of once for each.
TEST(SharedIdleStandIn, MembersAtALongIntervalShareTheThreadsWakeUps)
{
    constexpr int kMembers = 3;
    constexpr int kIntervalMs = 100;
    std::atomic<long> task{0};
    std::vector<std::unique_ptr<SharedIdleStandIn::Member>> members;
    for (int k = 0; k < kMembers; ++k) {
        members.push_back(SharedIdleStandIn::join(0, kIntervalMs, [&] {
            task.store(static_cast<long>(syscall(SYS_gettid)));
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(kIntervalMs / kMembers));
    }
    // Each has ticked on the grid once at least (its first tick came at once).
    for (auto& m : members)
        for (int i = 0; i < 30000 && m->ticks() < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto& m : members)
        ASSERT_GE(m->ticks(), 3);
    const std::string thread = std::to_string(task.load());
    std::vector<int> ticksBefore;
    for (auto& m : members)
        ticksBefore.push_back(m->ticks());
    const long before = voluntarySwitches(thread);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(8 * kIntervalMs));
    const long wakes = voluntarySwitches(thread) - before;
    const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    int ticked = 0;
    for (size_t k = 0; k < members.size(); ++k)
        ticked += members[k]->ticks() - ticksBefore[k];
    // Every member ticked on (a loaded machine may delay, never skip, a pass)...
    for (size_t k = 0; k < members.size(); ++k)
        EXPECT_GE(members[k]->ticks(), ticksBefore[k] + 1) << k;
    // ...in shared wake-ups: about one an interval, where three phases of
    // their own would have woken the thread three times as often.
    EXPECT_LE(wakes, 2 + ms / kIntervalMs) << ticked << " ticks in " << ms << " ms";
    EXPECT_GE(ticked, 2 * int(wakes) - 2 * kMembers) << wakes << " wake-ups";
}
