#include "BenchBudget.h"
#include "Biquad.h"

#include <benchmark/benchmark.h>

static void BM_BiquadProcessInPlace32(benchmark::State& state)
{
    Biquad q;
    q.setPeak(6.0f, 1000.0f, 0.7f);
    alignas(16) float x[32];
    for (int i = 0; i < 32; ++i)
        x[i] = (i % 7) * 0.1f - 0.3f;
    for (auto _ : state) {
        q.processInPlace(x);
        benchmark::DoNotOptimize(x);
        benchmark::ClobberMemory();
    }
    reportBudget(state, 60.0);
}
BENCHMARK(BM_BiquadProcessInPlace32);
