#pragma once
// Periodic calls on the main thread. Timers fire only when pumped: the editor's idle
// (or the window host) pumps them with the monotonic clock, tests pump them by hand
// with times of their own.
#include <cstdint>

namespace kit {

class Timer;

class TimerClient {
public:
    virtual ~TimerClient() = default;
    virtual void onTimer(Timer* timer) = 0;
};

class Timer {
public:
    Timer(TimerClient* client, int intervalMs);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // The first call comes one interval after the start, as the pump sees time.
    void start();
    void stop();
    bool isRunning() const { return running_; }
    void setInterval(int ms) { interval_ = ms > 0 ? ms : 1; }
    int getInterval() const { return interval_; }

    // Fires every running timer that is due at `nowMs` (each at most once per pump)
    // and answers how many fired. Times only go forward; an earlier time fires nothing.
    static int pump(double nowMs);
    // Pumps with the monotonic clock.
    static int pumpNow();
    // The time the pump saw last (the start point of timers started since).
    static double lastPumpTime();
    // Milliseconds of the monotonic clock.
    static double monotonicMs();

private:
    TimerClient* client_;
    int interval_;
    bool running_ = false;
    double due_ = 0;
};

} // namespace kit
