#pragma once
// Millisecond timing: a stopwatch, a list of timers driven by its owner's
// periodic tick, and local-time texts and date comparisons.
#include "GrowableArray.h"
#include "SimpleString.h"

#include <cstdint>

// Time since a stored start of the system clock.
class Stopwatch {
public:
    Stopwatch() { start(); }
    void start();
    // Milliseconds since the start, truncated toward zero. Computed in 64-bit
    // integers so that readings stay exact in long sessions.
    std::int32_t elapsedMs() const;
    // Microseconds since the start.
    float elapsed() const;

    std::int64_t seconds = 0;
    std::int32_t microseconds = 0;
};

using TimerCallback = void (*)(void* argument);

// One timer (32 bytes). A null callback marks a free entry.
struct TimerEntry {
    TimerCallback callback;
    void* argument;
    std::int32_t delayMs;
    std::int32_t lastMs;  // due when lastMs + delayMs < now (strictly)
    std::int32_t mode;    // 2: fixed rate; 1: restart after each call ends; else one-shot
    std::int32_t reserved;
};

// Timers run by the owner's thread, which calls tick periodically. Callbacks
// run on that thread and may add and remove timers. No lock.
class TimerList {
public:
    TimerList();

    // lastMs = now; reuses the first free entry, else appends.
    void addTimer(TimerCallback callback, void* argument, std::int32_t delayMs, std::int32_t mode);
    // Frees the first entry with this callback.
    void removeTimer(TimerCallback callback);
    // Runs the due callbacks. The first tick first restarts every timer's
    // delay from now, so timers added before it count from the first tick.
    // A restarting timer counts from the clock's reading once its call returned,
    // so that a slow call is not followed at once by another.
    void tick();
    // The tick at a given time of the list's clock (milliseconds); a restarting
    // timer counts from that time.
    void tickAt(std::int32_t nowMs);

    int entryCount() const { return entries.count(); }
    const TimerEntry* entryAt(int index) const;

    Stopwatch clock;
    SimpleString labelText;       // not read by the timer operations
    std::int32_t activeFlag = 1;  // not read by the timer operations
    GrowableArray entries;
    void* entryData = nullptr;
    std::int32_t firstTickDone = 0;

private:
    // restartClock: read after each call of a restarting timer (null: `now` stands).
    void runDue(std::int32_t now, const Stopwatch* restartClock);
};

// Appends the local date "YYYY-MM-DD", and with withTime " HH:MM:SS.mmm".
void currentTimestamp(SimpleString& out, int withTime);
// True while the local date lies before the given (zero-based) month of year;
// within that month, before `day` (day 0: false within the month).
bool isCurrentDateBefore(int month, int year, int day);
// The same comparison for a given local date (month zero-based).
bool isDateBefore(int localYear, int localMonth, int localDay, int month, int year, int day);
