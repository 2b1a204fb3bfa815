#pragma once
// Real-time budget counters for the DSP benchmarks: one 128-frame block at
// 44.1 kHz lasts 2.902 ms. Each benchmark names its target in its label.
#include <benchmark/benchmark.h>

#include <string>

constexpr double kBlockBudgetSeconds = 128.0 / 44100.0;

// Adds "budget_pct": the percentage of one block's real-time budget that one
// iteration takes, and "target_ns" for comparison with the measured time.
// Google Benchmark prints inverted rates with an SI prefix and an "s": a
// budget_pct of "1.5ms" means 0.0015 % of the block's 2.9 ms.
inline void reportBudget(benchmark::State& state, double targetNs)
{
    // Inverted iteration rate: seconds per iteration divided by the value given.
    state.counters["budget_pct"] = benchmark::Counter(
        kBlockBudgetSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["target_ns"] = targetNs;
    state.SetLabel("target " + std::to_string(static_cast<int>(targetNs)) + " ns");
}
