#include "BenchBudget.h"
#include "BipolarFilterUnit.h"
#include "FilterWorkBuffers.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Half a percent of one 128-frame block at 44.1 kHz.
static constexpr double kHalfPercentNs = 0.005 * kBlockBudgetSeconds * 1e9;

// 2 x 256 input frames of each of two channels down to 256 frames.
// Target: well under 0.5 % of the block budget.
static void BM_DecimateStereo512(benchmark::State& state)
{
    FilterWorkBuffers d;
    d.init();
    float in0[512], in1[512], out0[256], out1[256];
    for (int i = 0; i < 512; ++i) {
        in0[i] = std::sin(0.01f * static_cast<float>(i));
        in1[i] = -in0[i];
    }
    for (auto _ : state) {
        d.decimate(in0, in1, 0, out0, out1, 256, 1, 0.25f);
        benchmark::DoNotOptimize(out0);
        benchmark::DoNotOptimize(out1);
        benchmark::ClobberMemory();
    }
    reportBudget(state, kHalfPercentNs);
}
BENCHMARK(BM_DecimateStereo512);

// One 128-sample block of the bipolar unit, settled (arg 0) or gliding across
// its low-pass half (arg 1). Target: well under 0.5 % of the block budget.
static void BM_BipolarFilterUnit128(benchmark::State& state)
{
    const bool gliding = state.range(0) != 0;
    BipolarFilterUnit u;
    u.setSampleRate(44100.0f);
    u.setParameter(0, -0.5f);
    u.setParameter(1, 0.4f);
    float block[128];
    for (int i = 0; i < 128; ++i)
        block[i] = 0.5f * std::sin(0.07f * static_cast<float>(i));
    for (int b = 0; b < 4; ++b)
        u.process(block, 128);
    float knob = -0.5f;
    for (auto _ : state) {
        if (gliding) {
            knob = knob < -0.9f ? -0.2f : knob - 0.05f;
            u.setParameter(0, knob);
        }
        u.process(block, 128);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
    }
    reportBudget(state, kHalfPercentNs);
}
BENCHMARK(BM_BipolarFilterUnit128)->Arg(0)->Arg(1);
