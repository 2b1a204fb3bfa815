#include "SharedIdleStandIn.h"

#include "IdleStandIn.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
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
    std::vector<SharedIdleStandIn::Member*> members;
    SharedIdleStandIn::Member* ticking = nullptr;
    std::unique_ptr<IdleStandIn> thread;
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
        m->due_ = Clock::now() + std::chrono::milliseconds(m->intervalMs());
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
    std::lock_guard<std::mutex> guard(group().lock);
    due_ = std::min(due_, std::max(firstDue_, Clock::now()));
}

std::unique_ptr<SharedIdleStandIn::Member> SharedIdleStandIn::join(int firstDelayMs, int intervalMs,
                                                                   std::function<void()> tick)
{
    std::unique_ptr<Member> member(new Member(firstDelayMs, intervalMs, std::move(tick)));
    Group& g = group();
    std::lock_guard<std::mutex> guard(g.lock);
    g.members.push_back(member.get());
    if (!g.thread) {
        g.thread = std::make_unique<IdleStandIn>(0, kResolutionMs, [&g] { tickDueMembers(&g); });
    }
    return member;
}

SharedIdleStandIn::Member::~Member()
{
    requestStop();
    Group& g = group();
    std::unique_ptr<IdleStandIn> last;
    {
        std::unique_lock<std::mutex> guard(g.lock);
        g.tickEnded.wait(guard, [&] { return g.ticking != this; });
        g.members.erase(std::remove(g.members.begin(), g.members.end(), this), g.members.end());
        if (g.members.empty())
            last = std::move(g.thread);
    }
    // Joined outside the lock: its tick takes the lock.
    last.reset();
}
