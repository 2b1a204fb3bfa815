#pragma once
// The rack units' block benchmark: a unit processes a stereo 128-frame block
// of a sine (amplitude * sin(step * i)) in place, against a share of the
// 2.9 ms block budget.
#include "../../dsp/BenchBudget.h"
#include "EffectUnit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

inline void processStereoBlocks(benchmark::State& state, EffectUnit& unit, double budgetFraction,
                                float amplitude = 0.7f, float step = 0.07f)
{
    std::vector<float> left(128), right(128), source(128);
    for (int i = 0; i < 128; ++i)
        source[i] = amplitude * std::sin(step * i);
    float* channels[2] = {left.data(), right.data()};
    for (auto _ : state) {
        left = source;
        right = source;
        unit.processChannels(channels, channels, 128);
        benchmark::DoNotOptimize(left[0]);
    }
    reportBudget(state, kBlockBudgetSeconds * 1e9 * budgetFraction);
}
