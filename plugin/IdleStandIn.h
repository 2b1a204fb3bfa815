#pragma once
// A thread of the plug-in's own that calls a tick after a first delay, then
// once every interval, until it is told to stop. The shell starts one when the
// host gives it no idle calls, so that the work waiting for the main thread
// still gets done.
//
// Between ticks the thread sleeps in one timed wait on a condition: an idle
// instance costs one wake-up per interval, and a stop wakes it at once.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class IdleStandIn {
public:
    // The thread starts at once; `tick` runs on it.
    IdleStandIn(int firstDelayMs, int intervalMs, std::function<void()> tick);
    // Stops and joins.
    ~IdleStandIn();
    IdleStandIn(const IdleStandIn&) = delete;
    IdleStandIn& operator=(const IdleStandIn&) = delete;

    // No tick starts once this has returned (one under way runs to its end);
    // a sleeping thread wakes and leaves at once. Any thread, the tick's own
    // included.
    void requestStop();
    bool stopRequested() const { return stopping_.load(std::memory_order_acquire); }
    // Ticks run so far.
    int ticks() const { return ticks_.load(std::memory_order_acquire); }
    // The wait before the first tick it was started with.
    int firstDelayMs() const { return firstDelayMs_; }

private:
    void run(int firstDelayMs, int intervalMs);

    std::function<void()> tick_;
    const int firstDelayMs_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> ticks_{0};
    std::thread thread_;
};
