#pragma once
// A thread of the plug-in's own whose run loop carries an idle timer: a first
// firing after a delay, then one every interval, until it is told to stop.
// The shell starts one when the host gives it no idle calls, so that the work
// waiting for the main thread still gets done.
#include <atomic>
#include <functional>
#include <thread>

class IdleStandIn {
public:
    // The thread starts at once; `tick` runs on it.
    IdleStandIn(int firstDelayMs, int intervalMs, std::function<void()> tick);
    // Stops and joins.
    ~IdleStandIn();
    IdleStandIn(const IdleStandIn&) = delete;
    IdleStandIn& operator=(const IdleStandIn&) = delete;

    // The timer fires no more once a tick under way has ended; the thread
    // leaves at its next wake-up. Any thread, the tick's own included.
    void requestStop() { stopping_.store(true, std::memory_order_release); }
    bool stopRequested() const { return stopping_.load(std::memory_order_acquire); }
    // Ticks run so far.
    int ticks() const { return ticks_.load(std::memory_order_acquire); }

private:
    void run(int firstDelayMs, int intervalMs);

    std::function<void()> tick_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> ticks_{0};
    std::thread thread_;
};
