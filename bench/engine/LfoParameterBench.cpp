// Applying the 16 parameters of one LFO to its unit, as the deferred pass does
// after an LFO preset loads: target 1 us for all 16. The allocation check
// lives in the tests.
#include "LFOModule.h"
#include "LfoUnit.h"

#include <benchmark/benchmark.h>

namespace {

void applySixteen(benchmark::State& state)
{
    LfoUnit lfo;
    float v = 0.1f;
    for (auto _ : state) {
        for (int k = 0; k < LFOModule::kParameterCount; ++k)
            LFOModule::applyParameter(k, lfo, k == 10, v, 120.0f, 0.5f);
        v = v < 0.9f ? v + 0.01f : 0.1f;
        benchmark::DoNotOptimize(lfo.main.frequency);
    }
    state.SetLabel("target 1000 ns for 16");
}

} // namespace

BENCHMARK(applySixteen);
