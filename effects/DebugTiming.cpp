/*
 * Measures wall-clock time between calls against one process-wide atomic mark, kept in
 * microseconds.
 */
#include "DebugTiming.h"

#include "MemoryUtilities.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <sys/time.h>

namespace {

std::atomic<int64_t> mark{0};  // microseconds of the time of day

int64_t now()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return int64_t(tv.tv_sec) * 1000000 + tv.tv_usec;
}

} // namespace

void sleepMilliseconds(int milliseconds) { sleepMicroseconds(static_cast<long long>(milliseconds) * 1000); }

void markTime() { mark.store(now()); }

void printElapsed(const char* label)
{
    const int64_t t = now();
    // The exchange reads the old mark and stores the new one in one step, so consecutive laps join
    // without a gap.
    const int64_t elapsed = t - mark.exchange(t);
    std::printf("%s: %d \n", label ? label : "", int(elapsed));
}
