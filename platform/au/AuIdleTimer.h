#pragma once
// A timer on a thread's run loop with a first delay and a period, for a unit's
// idle work on the main thread. It fires only while that loop is stepped.
#include "RunLoop.h"

#include <functional>
#include <memory>

class AuIdleTimer {
public:
    // Adds the timer to `loop`: the callback first runs after firstDelayMs, then every intervalMs.
    AuIdleTimer(std::shared_ptr<RunLoop> loop, int firstDelayMs, int intervalMs, std::function<void()> callback);
    // Invalidates.
    ~AuIdleTimer();
    AuIdleTimer(const AuIdleTimer&) = delete;
    AuIdleTimer& operator=(const AuIdleTimer&) = delete;

    // Removes the timer from its loop; it never fires again. Call it on the loop's thread.
    void Invalidate();
    bool IsValid() const { return timerId_ != 0; }

private:
    void Fire();

    std::shared_ptr<RunLoop> loop_;
    int intervalMs_;
    std::function<void()> callback_;
    int timerId_ = 0;
    bool repeating_ = false;
};
