#include "AuIdleTimer.h"

#include <utility>

AuIdleTimer::AuIdleTimer(std::shared_ptr<RunLoop> loop, int firstDelayMs, int intervalMs,
                         std::function<void()> callback)
    : loop_(std::move(loop)), intervalMs_(intervalMs), callback_(std::move(callback))
{
    // The loop's timers have one period; the first firing is a one-shot timer
    // that puts the periodic one in its place.
    timerId_ = loop_->addTimer(firstDelayMs, false, [this] { Fire(); });
}

AuIdleTimer::~AuIdleTimer()
{
    Invalidate();
}

void AuIdleTimer::Invalidate()
{
    if (timerId_ == 0)
        return;
    loop_->removeTimer(timerId_);
    timerId_ = 0;
}

void AuIdleTimer::Fire()
{
    if (!repeating_) {
        repeating_ = true;
        timerId_ = loop_->addTimer(intervalMs_, true, [this] { Fire(); });
    }
    if (callback_)
        callback_();
}
