// Each dynamics unit, stereo, 128 frames at 44.1 kHz with its first program:
// target 0.5 % of the 2.9 ms block budget. The allocation checks live in the
// tests.
#include "../../dsp/BenchBudget.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "RackUnitRegistry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

void dynamicsUnit(benchmark::State& state)
{
    registerRackUnits();
    std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(static_cast<int>(state.range(0))));
    std::vector<float> left(128), right(128), source(128);
    for (int i = 0; i < 128; ++i)
        source[i] = 0.7f * std::sin(0.07f * i);
    float* channels[2] = {left.data(), right.data()};
    for (auto _ : state) {
        left = source;
        right = source;
        unit->processChannels(channels, channels, 128);
        benchmark::DoNotOptimize(left[0]);
    }
    reportBudget(state, kBlockBudgetSeconds * 1e9 * 0.005);
}

} // namespace

BENCHMARK(dynamicsUnit)->DenseRange(1, 5);
