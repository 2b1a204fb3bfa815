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
    // The thread's sleep: a member that joins or asks for a tick, and the
    // last one leaving, wake it to look again.
    std::condition_variable changed;
    bool hasChanged = false;
    // Raised when the last member leaves: the thread that was started before
    // it leaves, even when a new member has started a new thread meanwhile.
    unsigned generation = 0;
    std::vector<SharedIdleStandIn::Member*> members;
    SharedIdleStandIn::Member* ticking = nullptr;
    std::thread thread;
    // The start of the thread: the members with a long interval tick on a
    // grid of that interval counted from here, so that resting instances
    // share the thread's wake-ups.
    Clock::time_point epoch;
};

Group& group()
{
    // Never destroyed: a member may leave during the process's exit.
    static Group* shared = new Group;
    return *shared;
}

} // namespace

void SharedIdleStandIn::tickDueMembers(void* shared)
{
    Group& g = *static_cast<Group*>(shared);
    std::unique_lock<std::mutex> guard(g.lock);
    // By index: members may join or leave while a tick runs unlocked.
    for (size_t i = 0; i < g.members.size(); ++i) {
        Member* m = g.members[i];
        if (m->stopRequested() || Clock::now() < m->due_)
            continue;
        g.ticking = m;
        guard.unlock();
        m->tick_();
        guard.lock();
        m->ticks_.fetch_add(1, std::memory_order_acq_rel);
        const auto interval = std::chrono::milliseconds(m->intervalMs());
        m->due_ = Clock::now() + interval;
        const auto step = std::chrono::milliseconds(kResolutionMs);
        if (interval > step) {
            // On a point of the interval's grid, at most a look early: members
            // at rest, each ticked when it was due, would otherwise keep their
            // own phases and wake the thread at every look between them.
            const auto since = m->due_ - step - g.epoch;
            const auto steps = (since + interval - Clock::duration(1)) / interval;
            m->due_ = g.epoch + steps * interval;
        }
        g.ticking = nullptr;
        g.tickEnded.notify_all();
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
        g.hasChanged = true;
    }
    g.changed.notify_all();
}

void SharedIdleStandIn::run(void* shared, unsigned generation)
{
    Group& g = *static_cast<Group*>(shared);
    const auto step = std::chrono::milliseconds(kResolutionMs);
    std::unique_lock<std::mutex> guard(g.lock);
    const auto stopping = [&] { return g.generation != generation; };
    while (!stopping()) {
        // Looks come a step apart, counted from the start of the last one (a
        // pass that overran is followed by the next look at once); a look at
        // which no member is due is skipped, not slept through and woken for.
        const auto look = Clock::now();
        guard.unlock();
        tickDueMembers(&g);
        guard.lock();
        for (;;) {
            if (stopping())
                return;
            g.hasChanged = false;
            auto next = look + step;
            auto earliest = Clock::time_point::max();
            for (Member* m : g.members)
                if (!m->stopRequested())
                    earliest = std::min(earliest, m->due_);
            if (earliest == Clock::time_point::max())
                next = Clock::time_point::max();
            else if (earliest > next)
                next += ((earliest - next) + step - Clock::duration(1)) / step * step;
            if (next == Clock::time_point::max())
                g.changed.wait(guard, [&] { return stopping() || g.hasChanged; });
            else if (!g.changed.wait_until(guard, next, [&] { return stopping() || g.hasChanged; }))
                break;
        }
    }
}

std::unique_ptr<SharedIdleStandIn::Member> SharedIdleStandIn::join(int firstDelayMs, int intervalMs,
                                                                   std::function<void()> tick)
{
    std::unique_ptr<Member> member(new Member(firstDelayMs, intervalMs, std::move(tick)));
    Group& g = group();
    std::lock_guard<std::mutex> guard(g.lock);
    g.members.push_back(member.get());
    g.hasChanged = true;
    if (!g.thread.joinable()) {
        g.epoch = Clock::now();
        g.thread = std::thread([&g, generation = g.generation] { run(&g, generation); });
    } else {
        g.changed.notify_all();
    }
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
    // Joined outside the lock: its pass takes the lock.
    if (last.joinable())
        last.join();
}
