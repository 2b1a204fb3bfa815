/*
 * Measures elapsed time, runs callbacks that have fallen due, and formats or compares local dates.
 * A stopwatch keeps its start as seconds plus microseconds and subtracts it from a fresh reading,
 * taken from an installed clock or else from gettimeofday. The timer list owns such a stopwatch,
 * stamps each new entry with its reading, and on each tick walks the entries, calling those whose
 * delay has passed. Removing a timer only clears its callback, so indices stay stable while a tick
 * is walking the array.
 */
#include "Timers.h"

#include "StopwatchClock.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>

#include <sys/time.h>

// ---- Stopwatch -------------------------------------------------------------------

namespace {

// Null selects gettimeofday. The release store and acquire load let a thread that sees a new clock
// function also see what was written before it was installed.
std::atomic<StopwatchClock> stopwatchClock{nullptr};

std::int64_t nowMicroseconds()
{
    if (StopwatchClock clock = stopwatchClock.load(std::memory_order_acquire))
        return clock();
    struct timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

// Both readings must come from the same clock: a stopwatch started before setStopwatchClock still
// holds a start from the earlier source.
std::int64_t stopwatchMicroseconds(const Stopwatch& watch)
{
    return nowMicroseconds() - (watch.seconds * 1000000 + watch.microseconds);
}

} // namespace

void setStopwatchClock(StopwatchClock clock) { stopwatchClock.store(clock, std::memory_order_release); }

void Stopwatch::start()
{
    // One reading is split in two, so the parts agree: 12345678 gives 12 seconds and 345678
    // microseconds.
    const std::int64_t now = nowMicroseconds();
    seconds = now / 1000000;
    microseconds = static_cast<std::int32_t>(now % 1000000);
}

std::int32_t Stopwatch::elapsedMs() const
{
    return static_cast<std::int32_t>(stopwatchMicroseconds(*this) / 1000);
}

// A float holds whole numbers exactly only up to 16777216, so beyond about 16.8 seconds the result
// is rounded; elapsedMs stays in integers.
float Stopwatch::elapsed() const
{
    return static_cast<float>(stopwatchMicroseconds(*this));
}

// ---- TimerList -------------------------------------------------------------------

static_assert(sizeof(TimerEntry) == 32, "timer entries are 32 bytes");

TimerList::TimerList()
    : labelText(SimpleString::reserve1024)
    , entries(static_cast<int>(sizeof(TimerEntry)))
{
    entryData = entries.items();
}

const TimerEntry* TimerList::entryAt(int index) const
{
    return static_cast<const TimerEntry*>(entries.elementAt(index));
}

void TimerList::addTimer(TimerCallback callback, void* argument, std::int32_t delayMs,
                         std::int32_t mode)
{
    TimerEntry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.callback = callback;
    entry.argument = argument;
    entry.delayMs = delayMs;
    entry.lastMs = clock.elapsedMs();
    entry.mode = mode;
    for (int i = 0; i < entries.count(); ++i) {
        TimerEntry* slot = static_cast<TimerEntry*>(entries.elementAt(i));
        // A free slot is taken before the array grows. If a callback adds a timer and the slot
        // lies before the one being run, the new timer is first visited on the next tick.
        if (!slot->callback) {
            *slot = entry;
            return;
        }
    }
    entries.add(&entry);
    // Adding may move the storage, so the cached pointer is refreshed.
    entryData = entries.items();
}

void TimerList::removeTimer(TimerCallback callback)
{
    for (int i = 0; i < entries.count(); ++i) {
        TimerEntry* slot = static_cast<TimerEntry*>(entries.elementAt(i));
        if (slot->callback == callback) {
            slot->callback = nullptr;
            return;
        }
    }
}

void TimerList::tick()
{
    runDue(clock.elapsedMs(), &clock);
}

void TimerList::tickAt(std::int32_t now)
{
    runDue(now, nullptr);
}

// An entry runs at most once per tick. The strict comparison means a delay of 10 stamped at 100 is
// not due at 110, only from 111.
void TimerList::runDue(std::int32_t now, const Stopwatch* restartClock)
{
    if (!firstTickDone) {
        for (int i = 0; i < entries.count(); ++i) {
            TimerEntry* slot = static_cast<TimerEntry*>(entries.elementAt(i));
            if (slot->callback)
                slot->lastMs = now;
        }
        firstTickDone = 1;
    }
    // The count is read again at every step: timers added by a callback are
    // visited in the same tick.
    for (int i = 0; i < entries.count(); ++i) {
        TimerEntry* slot = static_cast<TimerEntry*>(entries.elementAt(i));
        if (!slot->callback
            || static_cast<std::int64_t>(slot->lastMs) + slot->delayMs >= now)
            continue;
        slot->callback(slot->argument);
        // The callback may have made the array grow: read the entry again.
        slot = static_cast<TimerEntry*>(entries.elementAt(i));
        // Fixed rate advances from the old due time, not from now, so late ticks are caught up one
        // call at a time: with delay 10 and lastMs 0, ticks at 35, 36 and 37 each run it, and the
        // tick at 38 does not.
        if (slot->mode == 2)
            slot->lastMs += slot->delayMs;
        else if (slot->mode == 1)
            // Falls due two delays after the call ended. The editor's idle body is
            // such a timer, and the host's idle calls come in pairs: counted from
            // the tick's start, a body longer than two delays would run again at
            // the pair's second call and show what a few microseconds brought
            // (meters taken empty).
            slot->lastMs = (restartClock ? std::max(now, restartClock->elapsedMs()) : now) + slot->delayMs;
        else
            slot->callback = nullptr;
    }
}

// ---- time stamps and dates -----------------------------------------------------------

void currentTimestamp(SimpleString& out, int withTime)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    time_t seconds = now.tv_sec;
    struct tm local;
    localtime_r(&seconds, &local);
    char text[64];
    if (withTime) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        // Milliseconds come from the same reading as the seconds, so the two cannot disagree; 7250
        // microseconds print as .007.
        out.appendFormat("%s.%03ld", text, static_cast<long>(now.tv_usec / 1000));
    } else {
        std::strftime(text, sizeof text, "%Y-%m-%d", &local);
        out.append(text);
    }
}

// Years decide first, then months, then days. With equal year and month, local day 10 is before
// day 11 but not before day 10.
bool isDateBefore(int localYear, int localMonth, int localDay, int month, int year, int day)
{
    if (year > localYear)
        return true;
    if (year < localYear)
        return false;
    if (localMonth < month)
        return true;
    if (localMonth > month)
        return false;
    if (day == 0)
        return false;
    return localDay < day;
}

bool isCurrentDateBefore(int month, int year, int day)
{
    time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // tm_year counts from 1900, while tm_mon is already zero-based as the comparison expects.
    return isDateBefore(local.tm_year + 1900, local.tm_mon, local.tm_mday, month, year, day);
}
