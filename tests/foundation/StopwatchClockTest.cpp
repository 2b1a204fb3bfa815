// Stopwatches read the clock a test sets, exactly, and the system clock again once
// it is given back.
#include "StopwatchClock.h"
#include "Timers.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<std::int64_t> now{5000000000LL};
std::int64_t handClock() { return now.load(); }

TEST(StopwatchClock, AStopwatchReadsTheHandDrivenClockToTheMicrosecond)
{
    setStopwatchClock(handClock);
    Stopwatch watch;
    EXPECT_EQ(watch.elapsedMs(), 0);
    now += 100999;
    EXPECT_EQ(watch.elapsedMs(), 100);
    EXPECT_FLOAT_EQ(watch.elapsed(), 100999.0f);
    now += 1;
    EXPECT_EQ(watch.elapsedMs(), 101);
    // A restart begins at the clock's present reading.
    watch.start();
    now += 2500;
    EXPECT_EQ(watch.elapsedMs(), 2);
    setStopwatchClock(nullptr);

    Stopwatch real;
    EXPECT_GE(real.elapsedMs(), 0);
    EXPECT_LT(real.elapsedMs(), 1000);
}

} // namespace
