/*
 * Keeps a list of running timers and fires the due ones when pumped. start() adds a timer to the
 * list and sets its due time from the last pump's time, stop() takes it out, and pump() walks the
 * list and calls each client. The list and pump time are shared by all timers.
 */
#include "Timer.h"

#include "KitTypes.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace kit {

namespace {
std::vector<Timer*>& runningTimers()
{
    static std::vector<Timer*> timers;
    return timers;
}
double pumpTime = 0;
bool pumped = false;
} // namespace

Timer::Timer(TimerClient* client, int intervalMs) : client_(client), interval_(intervalMs > 0 ? intervalMs : 1) {}

Timer::~Timer()
{
    stop();
}

void Timer::start()
{
    checkMainThread("Timer::start");
    due_ = lastPumpTime() + interval_;
    if (!running_)
        runningTimers().push_back(this);
    running_ = true;
}

void Timer::stop()
{
    if (!running_)
        return;
    auto& timers = runningTimers();
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
    running_ = false;
}

double Timer::monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

double Timer::lastPumpTime()
{
    return pumped ? pumpTime : 0.0;
}

int Timer::pump(double nowMs)
{
    checkMainThread("Timer::pump");
    if (pumped && nowMs < pumpTime)
        return 0;
    pumpTime = nowMs;
    pumped = true;
    // A copy: a timer's call may start or stop timers.
    const std::vector<Timer*> due = runningTimers();
    int fired = 0;
    for (Timer* t : due) {
        auto& now = runningTimers();
        // The live list is searched before t is read, since an earlier call may have stopped or
        // destroyed it.
        if (std::find(now.begin(), now.end(), t) == now.end() || t->due_ > nowMs)
            continue;
        // Late pumps fire once and the timer keeps its rhythm from now.
        t->due_ += t->interval_;
        // With interval 100 and due 1000, a pump at 1350 gives 1100, already past, so the next due
        // time becomes 1450.
        if (t->due_ <= nowMs)
            t->due_ = nowMs + t->interval_;
        ++fired;
        if (t->client_)
            t->client_->onTimer(t);
    }
    return fired;
}

int Timer::pumpNow()
{
    return pump(monotonicMs());
}

} // namespace kit
