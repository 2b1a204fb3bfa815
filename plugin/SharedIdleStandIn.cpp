#include "SharedIdleStandIn.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The members and the thread that ticks them. A tick runs outside the lock: it
// takes its instance's own locks, which a thread joining or leaving may hold
// while it takes this one. A member leaving waits until its tick under way ends.
struct Group {
    std::mutex lock;
    std::condition_variable tickEnded;
    // Woken when a member joins, asks for a tick at once, or the last one leaves.
    std::condition_variable changed;
    std::vector<SharedIdleStandIn::Member*> members;
    SharedIdleStandIn::Member* ticking = nullptr;
    // The thread runs while the group's generation is the one it started
    // with: the last member leaving moves it on, so a thread still on its
    // way out never runs beside the next one.
    unsigned generation = 0;
    std::thread thread;
};

Group& group()
{
    // Never destroyed: a member may leave during the process's exit.
    static Group* shared = new Group;
    return *shared;
}

// How much earlier than due a member may tick with a wake-up another member
// asked for. A long interval allows half of itself: members that joined at
// different times then tick in the same wake-ups from their second tick on.
// A short one allows none (its ticks are its responses).
std::chrono::milliseconds earlyTickAllowance(int intervalMs)
{
    return std::chrono::milliseconds(intervalMs > 2 * SharedIdleStandIn::kResolutionMs ? intervalMs / 2 : 0);
}

} // namespace

void SharedIdleStandIn::run(void* shared, unsigned generation)
{
    Group& g = *static_cast<Group*>(shared);
    constexpr auto kStep = std::chrono::milliseconds(kResolutionMs);
    std::unique_lock<std::mutex> guard(g.lock);
    while (g.generation == generation) {
        Clock::time_point next = Clock::time_point::max();
        for (const Member* m : g.members)
            if (!m->stopRequested())
                next = std::min(next, m->due_);
        Clock::time_point now = Clock::now();
        if (next == Clock::time_point::max()) {
            g.changed.wait(guard);
            continue;
        }
        if (next > now) {
            const auto steps = (next.time_since_epoch() + kStep - Clock::duration(1)) / kStep;
            g.changed.wait_until(guard, Clock::time_point(steps * kStep));
            // A member that joined, asked or left: look again.
            now = Clock::now();
            if (now < next)
                continue;
        }
        // By index: members may join or leave while a tick runs unlocked.
        for (size_t i = 0; i < g.members.size() && g.generation == generation; ++i) {
            Member* m = g.members[i];
            if (m->stopRequested() || m->due_ > now + earlyTickAllowance(m->intervalMs()) || now < m->firstDue_)
                continue;
            g.ticking = m;
            guard.unlock();
            m->tick_();
            guard.lock();
            m->ticks_.fetch_add(1, std::memory_order_acq_rel);
            m->due_ = Clock::now() + std::chrono::milliseconds(m->intervalMs());
            g.ticking = nullptr;
            g.tickEnded.notify_all();
        }
    }
}

SharedIdleStandIn::Member::Member(int firstDelayMs, int intervalMs, std::function<void()> tick)
    : tick_(std::move(tick)),
      firstDelayMs_(firstDelayMs),
      intervalMs_(intervalMs > 0 ? intervalMs : 1),
      due_(Clock::now() + std::chrono::milliseconds(firstDelayMs > 0 ? firstDelayMs : 0)),
      firstDue_(due_)
{
}

void SharedIdleStandIn::Member::wake()
{
    Group& g = group();
    {
        std::lock_guard<std::mutex> guard(g.lock);
        due_ = std::min(due_, std::max(firstDue_, Clock::now()));
    }
    g.changed.notify_all();
}

std::unique_ptr<SharedIdleStandIn::Member> SharedIdleStandIn::join(int firstDelayMs, int intervalMs,
                                                                   std::function<void()> tick)
{
    std::unique_ptr<Member> member(new Member(firstDelayMs, intervalMs, std::move(tick)));
    Group& g = group();
    {
        std::lock_guard<std::mutex> guard(g.lock);
        g.members.push_back(member.get());
        if (!g.thread.joinable()) {
            const unsigned generation = g.generation;
            g.thread = std::thread([&g, generation] { run(&g, generation); });
        }
    }
    // A thread asleep until a later member's due time looks again.
    g.changed.notify_all();
    return member;
}

SharedIdleStandIn::Member::~Member()
{
    requestStop();
    Group& g = group();
    std::thread last;
    {
        std::unique_lock<std::mutex> guard(g.lock);
        g.tickEnded.wait(guard, [&] { return g.ticking != this; });
        g.members.erase(std::remove(g.members.begin(), g.members.end(), this), g.members.end());
        if (g.members.empty()) {
            ++g.generation;
            last = std::move(g.thread);
        }
    }
    g.changed.notify_all();
    // Joined outside the lock: its tick takes the lock.
    if (last.joinable())
        last.join();
}
