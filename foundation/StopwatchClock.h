#pragma once
// The clock every Stopwatch reads: the system's wall clock, or a clock a test
// drives by hand so that timeouts measured with stopwatches can be stepped
// through exactly.
#include <cstdint>

// Microseconds since any fixed origin.
using StopwatchClock = std::int64_t (*)();

// Null gives the system clock back. Set it before the stopwatches that should
// read it start, and give the system clock back before they are read again.
void setStopwatchClock(StopwatchClock clock);
