// RIZ Izave X3, stereo, 128 frames at 44.1 kHz with its colour inside the
// loop and the drive on: target 1 % of the 2.9 ms block budget. A reset on
// the audio thread (three 384000-sample lines): target under 5 % of a block,
// printed. The allocation checks live in the tests.
#include "../../dsp/BenchBudget.h"
#include "TempoDelays.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void tripleDelay(benchmark::State& state)
{
    BpmDelayX3 unit;
    unit.setParameter(10, 1.0f);  // colour inside the loop
    unit.setParameter(12, 0.3f);  // drive
    unit.setParameter(7, 0.7f);
    std::vector<float> left(128), right(128), source(128);
    for (int i = 0; i < 128; ++i)
        source[i] = 0.5f * std::sin(0.05f * i);
    float* channels[2] = {left.data(), right.data()};
    for (auto _ : state) {
        left = source;
        right = source;
        unit.processChannels(channels, channels, 128);
        benchmark::DoNotOptimize(left[0]);
    }
    reportBudget(state, kBlockBudgetSeconds * 1e9 * 0.01);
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
