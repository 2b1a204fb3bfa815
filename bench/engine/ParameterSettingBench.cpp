// Setting a plain part parameter, as host automation does thousands of times
// a second (target 2 us per call), and the value texts of all 2974 places
// (target 10 ms for the whole walk).
#include "BenchPartEngine.h"
#include "SynthEngine.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SetPlainParameter(benchmark::State& state)
{
    BenchPartEngine part;
    float v = 0.0f;
    for (auto _ : state) {
        part.setParameter(100, 0, 0, v);
        v = v > 0.99f ? 0.0f : v + 0.001f;
    }
    benchmark::DoNotOptimize(part.getParameter(100));
}
BENCHMARK(BM_SetPlainParameter);

void BM_DisplayAllParameters(benchmark::State& state)
{
    BenchPartEngine part;
    char text[64];
    for (auto _ : state) {
        for (int index = 0; index < part.getParameterCount(); ++index) {
            part.getParameterDisplay(index, text, int(sizeof text), 0.37f);
            benchmark::DoNotOptimize(text[0]);
        }
    }
}
BENCHMARK(BM_DisplayAllParameters)->Unit(benchmark::kMillisecond);

} // namespace
