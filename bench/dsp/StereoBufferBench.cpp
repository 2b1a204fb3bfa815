/*
 * Times adding, scaling and ramping 128-sample stereo buffers, and adding one AudioBlock to
 * another, each against a 40 ns target. Operands are prepared once before the timed loop and
 * reused without a refill, so the measured time holds no copying.
 */
#include "AudioBlock.h"
#include "BenchBudget.h"
#include "StereoBuffer.h"

#include <benchmark/benchmark.h>

namespace {

struct AlignedStereo {
    alignas(16) float L[128];
    alignas(16) float R[128];
    alignas(16) float L2[128];
    alignas(16) float R2[128];

    AlignedStereo()
    {
        // Both channels get the same ramp: at i = 127 the first pair holds 0.127 and the second
        // -0.254.
        for (int i = 0; i < 128; ++i) {
            L[i] = R[i] = 0.001f * i;
            L2[i] = R2[i] = -0.002f * i;
        }
    }
};

} // namespace

static void BM_AddStereoBuffers128(benchmark::State& state)
{
    AlignedStereo s;
    for (auto _ : state) {
        addStereoBuffers(s.L, s.R, s.L2, s.R2, 128);
        benchmark::ClobberMemory();
    }
    // An iteration of exactly 40 ns gives a budget_pct of about 0.0014, since one block lasts
    // 2.902 ms.
    reportBudget(state, 40.0);
}
BENCHMARK(BM_AddStereoBuffers128);

static void BM_ScaleStereoBuffers128(benchmark::State& state)
{
    AlignedStereo s;
    for (auto _ : state) {
        scaleStereoBuffers(s.L, s.R, 128, 1.0f); // unity keeps the values from decaying
        benchmark::ClobberMemory();
    }
    reportBudget(state, 40.0);
}
BENCHMARK(BM_ScaleStereoBuffers128);

static void BM_RampStereoBuffers128(benchmark::State& state)
{
    AlignedStereo s;
    for (auto _ : state) {
        rampStereoBuffers(s.L, s.R, 128, 1.0f, 1.0f); // a flat ramp keeps the values from decaying
        benchmark::ClobberMemory();
    }
    reportBudget(state, 40.0);
}
BENCHMARK(BM_RampStereoBuffers128);

static void BM_AudioBlockAdd(benchmark::State& state)
{
    AudioBlock a, b;
    // Initialised outside the loop, so the setup cost stays out of the timing.
    a.initStereo();
    b.initStereo();
    for (auto _ : state) {
        a.add(b);
        benchmark::ClobberMemory();
    }
    reportBudget(state, 40.0);
}
BENCHMARK(BM_AudioBlockAdd);
