#include "BenchBudget.h"
#include "CutoffTable.h"
#include "MultimodeFilter.h"
#include "SynthFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>

// One stereo 128-frame block through the synth filter. Types 5 and 8 select
// models 0 ("LP 24", cascade) and 3 ("LP/LP", parallel): target 0.5 % of the
// block budget; type 4 (the notch at the host rate): target 0.05 %.
static void BM_SynthFilterProcess128(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    SynthFilter f;
    f.reset(44100.0f);
    f.setFilterType(type, 128);
    f.setCutoffResonance(0.5f, 0.4f);
    f.setDrive(0.2f);
    float left[128], right[128];
    for (int i = 0; i < 128; ++i) {
        left[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
        right[i] = -left[i];
    }
    float knob = 0.5f;
    for (auto _ : state) {
        knob = knob > 0.9f ? 0.1f : knob + 0.01f;
        f.setCutoffResonance(knob, 0.4f);
        f.process(left, right, 128);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
        benchmark::ClobberMemory();
    }
    const double share = type == 4 ? 0.0005 : 0.005;
    reportBudget(state, share * kBlockBudgetSeconds * 1e9);
}
BENCHMARK(BM_SynthFilterProcess128)->Arg(5)->Arg(8)->Arg(4);

// One 64-sample kernel block, both channels, model 0 (cascade) and 3
// (parallel): the vector path (arg 1) against the scalar reference (arg 0).
static void BM_MultimodeFilterBlock(benchmark::State& state)
{
    const bool vector = state.range(0) != 0;
    const int model = static_cast<int>(state.range(1));
    CutoffTable table;
    table.setSampleRate(44100.0f);
    MultimodeFilter kernel;
    kernel.setCutoffTable(&table);
    alignas(16) float inL[64], inR[64], outL[64], outR[64];
    for (int i = 0; i < 64; ++i) {
        inL[i] = 0.3f * std::sin(0.1f * static_cast<float>(i));
        inR[i] = -inL[i];
    }
    uint32_t word = 128u | 100u << 8 | 140u << 16 | 100u << 24;
    float* const buffers[4] = {inL, outL, inR, outR};
    const uint32_t* const words[2] = {&word, &word};
    for (auto _ : state) {
        if (vector)
            kernel.process(buffers, words, 3, 1, model);
        else
            kernel.processScalar(buffers, words, 3, 1, model);
        benchmark::DoNotOptimize(outL);
        benchmark::DoNotOptimize(outR);
        benchmark::ClobberMemory();
    }
    // Four such blocks make one 128-frame host block.
    reportBudget(state, 0.005 * kBlockBudgetSeconds * 1e9 / 4.0);
}
BENCHMARK(BM_MultimodeFilterBlock)->Args({1, 0})->Args({0, 0})->Args({1, 3})->Args({0, 3});
