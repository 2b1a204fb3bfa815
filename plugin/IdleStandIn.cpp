#include "IdleStandIn.h"

#include <chrono>
#include <utility>

IdleStandIn::IdleStandIn(int firstDelayMs, int intervalMs, std::function<void()> tick)
    : tick_(std::move(tick))
    , firstDelayMs_(firstDelayMs)
{
    thread_ = std::thread([this, firstDelayMs, intervalMs] { run(firstDelayMs, intervalMs); });
}

IdleStandIn::~IdleStandIn()
{
    requestStop();
    if (thread_.joinable())
        thread_.join();
}

void IdleStandIn::requestStop()
{
    {
        // Set under the lock, so that the thread cannot miss it between its
        // look at the flag and its wait.
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
}

void IdleStandIn::run(int firstDelayMs, int intervalMs)
{
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(intervalMs > 0 ? intervalMs : 1);
    auto due = Clock::now() + std::chrono::milliseconds(firstDelayMs > 0 ? firstDelayMs : 0);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (wake_.wait_until(lock, due, [this] { return stopRequested(); }))
            return;
        // The next tick is due an interval after this one starts: one that
        // waited for the host's main thread (or overran) is followed at once
        // by the next, never by a burst that catches up on every period.
        due = Clock::now() + interval;
        // The tick runs without the lock: it may ask for the stop itself.
        lock.unlock();
        tick_();
        ticks_.fetch_add(1, std::memory_order_acq_rel);
        lock.lock();
    }
}
