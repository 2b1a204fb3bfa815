#include "BenchBudget.h"
#include "Biquad.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Fresh finite input for every block: filtering the section's own output
// again would grow into inf/NaN and time that instead.
void fillBiquadInput(float* x, int phase)
{
    for (int i = 0; i < 32; ++i)
        x[i] = ((i + phase) % 7) * 0.1f - 0.3f;
}

} // namespace

static void BM_BiquadProcessInPlace32(benchmark::State& state)
{
    Biquad q;
    q.setPeak(6.0f, 1000.0f, 0.7f);
    alignas(16) float source[32], x[32];
    fillBiquadInput(source, 0);
    for (auto _ : state) {
        std::copy(source, source + 32, x);
        q.processInPlace(x);
        benchmark::DoNotOptimize(x);
        benchmark::ClobberMemory();
    }
    reportBudget(state, 60.0);
}
BENCHMARK(BM_BiquadProcessInPlace32);

// The in-place runner computes each output exactly as the recurrence is
// written, so every sample waits for the previous one through one multiply
// and one add (the feedback term is added last). This runs only that chain,
// 32 times, with the other terms precomputed: no exact runner can be faster.
static void BM_BiquadRecursionFloor32(benchmark::State& state)
{
    alignas(16) float u[32], x[32];
    fillBiquadInput(u, 0);
    const float f1 = 0.61803398f;
    float y = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < 32; ++i) {
            y = u[i] + f1 * y;
            x[i] = y;
        }
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        benchmark::ClobberMemory();
    }
    state.SetLabel("floor of BM_BiquadProcessInPlace32");
}
BENCHMARK(BM_BiquadRecursionFloor32);

// Both channels of a stereo signal: one section after the other, and the
// stereo runner that interleaves them (target: clearly below the pair).
template <typename Run>
void runStereoBiquadBench(benchmark::State& state, double targetNs, Run run)
{
    Biquad l, r;
    l.setPeak(6.0f, 1000.0f, 0.7f);
    r = l;
    alignas(16) float sourceL[32], sourceR[32], x[32], y[32];
    fillBiquadInput(sourceL, 0);
    fillBiquadInput(sourceR, 3);
    for (auto _ : state) {
        std::copy(sourceL, sourceL + 32, x);
        std::copy(sourceR, sourceR + 32, y);
        run(l, r, x, y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        benchmark::ClobberMemory();
    }
    reportBudget(state, targetNs);
}

static void BM_BiquadTwoChannelsOneAfterTheOther32(benchmark::State& state)
{
    runStereoBiquadBench(state, 120.0, [](Biquad& l, Biquad& r, float* x, float* y) {
        l.processInPlace(x);
        r.processInPlace(y);
    });
}
BENCHMARK(BM_BiquadTwoChannelsOneAfterTheOther32);

static void BM_BiquadStereoRunner32(benchmark::State& state)
{
    runStereoBiquadBench(state, 70.0,
                         [](Biquad& l, Biquad& r, float* x, float* y) { l.processStereoInPlace(r, x, y); });
}
BENCHMARK(BM_BiquadStereoRunner32);
