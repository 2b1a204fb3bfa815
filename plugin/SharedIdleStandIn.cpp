#include "SharedIdleStandIn.h"

#include "IdleStandIn.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The members and the thread that ticks them. Ticks run under the lock, so
// that a member leaving waits for its own tick to end.
struct Group {
    std::mutex lock;
    std::vector<SharedIdleStandIn::Member*> members;
    std::unique_ptr<IdleStandIn> thread;
};

Group& group()
{
    // Never destroyed: a member may leave during the process's exit.
    static Group* shared = new Group;
    return *shared;
}

} // namespace

SharedIdleStandIn::Member::Member(int firstDelayMs, int intervalMs, std::function<void()> tick)
    : tick_(std::move(tick)),
      firstDelayMs_(firstDelayMs),
      interval_(intervalMs > 0 ? intervalMs : 1),
      due_(Clock::now() + std::chrono::milliseconds(firstDelayMs > 0 ? firstDelayMs : 0))
{
}

std::unique_ptr<SharedIdleStandIn::Member> SharedIdleStandIn::join(int firstDelayMs, int intervalMs,
                                                                   std::function<void()> tick)
{
    std::unique_ptr<Member> member(new Member(firstDelayMs, intervalMs, std::move(tick)));
    Group& g = group();
    std::lock_guard<std::mutex> guard(g.lock);
    g.members.push_back(member.get());
    if (!g.thread) {
        g.thread = std::make_unique<IdleStandIn>(0, kResolutionMs, [&g] {
            std::lock_guard<std::mutex> ticking(g.lock);
            for (Member* m : g.members) {
                if (m->stopRequested() || Clock::now() < m->due_)
                    continue;
                m->tick_();
                m->ticks_.fetch_add(1, std::memory_order_acq_rel);
                m->due_ = Clock::now() + m->interval_;
            }
        });
    }
    return member;
}

SharedIdleStandIn::Member::~Member()
{
    requestStop();
    Group& g = group();
    std::unique_ptr<IdleStandIn> last;
    {
        std::lock_guard<std::mutex> guard(g.lock);
        g.members.erase(std::remove(g.members.begin(), g.members.end(), this), g.members.end());
        if (g.members.empty())
            last = std::move(g.thread);
    }
    // Joined outside the lock: its tick takes the lock.
    last.reset();
}
