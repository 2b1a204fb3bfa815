#include "IdleStandIn.h"

#include "AuIdleTimer.h"
#include "RunLoop.h"

#include <memory>
#include <utility>

namespace {

// The longest the thread sleeps before it looks for a stop request again.
constexpr int kWakeMs = 5;

} // namespace

IdleStandIn::IdleStandIn(int firstDelayMs, int intervalMs, std::function<void()> tick) : tick_(std::move(tick))
{
    thread_ = std::thread([this, firstDelayMs, intervalMs] { run(firstDelayMs, intervalMs); });
}

IdleStandIn::~IdleStandIn()
{
    requestStop();
    if (thread_.joinable())
        thread_.join();
}

void IdleStandIn::run(int firstDelayMs, int intervalMs)
{
    // The thread's own loop: the timer's callbacks run here.
    const std::shared_ptr<RunLoop> loop = RunLoop::currentShared();
    AuIdleTimer timer(loop, firstDelayMs, intervalMs, [this] {
        if (stopRequested())
            return;
        tick_();
        ticks_.fetch_add(1, std::memory_order_acq_rel);
    });
    while (!stopRequested())
        loop->runOnce(kWakeMs);
    timer.Invalidate();
}
