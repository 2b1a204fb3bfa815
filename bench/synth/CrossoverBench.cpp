#include "CrossoverFilterBank.h"
#include "SineTable.h"

#include <benchmark/benchmark.h>

// Redesigning the three crossovers when one resonance moves. Target: under 1 us.
static void BM_CrossoverRedesign(benchmark::State& state)
{
    CrossoverFilterBank bank;
    bank.init();
    float r = 0.0f;
    for (auto _ : state) {
        r = r > 1.0f ? 0.0f : r + 0.01f;
        bank.setResonance(1, r);
        benchmark::DoNotOptimize(bank);
    }
    state.SetLabel("target 1000 ns");
}
BENCHMARK(BM_CrossoverRedesign);

// A member's construction once the shared table exists. Target: under 20 ns.
static void BM_SineTableMember(benchmark::State& state)
{
    for (auto _ : state) {
        SineTable s;
        benchmark::DoNotOptimize(s);
    }
    state.SetLabel("target 20 ns");
}
BENCHMARK(BM_SineTableMember);
