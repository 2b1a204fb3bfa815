// RIZ Izave X3, stereo, 128 frames at 44.1 kHz with its colour inside the
// loop and the drive on: target 1 % of the 2.9 ms block budget. A reset on
// the audio thread (three 384000-sample lines): target under 5 % of a block,
// printed. The allocation checks live in the tests.
#include "RackUnitBench.h"
#include "TempoDelays.h"

#include <benchmark/benchmark.h>

namespace {

void tripleDelay(benchmark::State& state)
{
    BpmDelayX3 unit;
    unit.setParameter(10, 1.0f);  // colour inside the loop
    unit.setParameter(12, 0.3f);  // drive
    unit.setParameter(7, 0.7f);
    processStereoBlocks(state, unit, 0.01, 0.5f, 0.05f);
}

void tripleDelayReset(benchmark::State& state)
{
    BpmDelayX3 unit;
    for (auto _ : state)
        unit.reset();
    reportBudget(state, kBlockBudgetSeconds * 1e9 * 0.05);
}

} // namespace

BENCHMARK(tripleDelay);
BENCHMARK(tripleDelayReset);
