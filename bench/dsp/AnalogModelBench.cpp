#include "BenchBudget.h"
#include "CircuitStage.h"
#include "ToneStack.h"

#include <benchmark/benchmark.h>

#include <algorithm>

// The tone stack is redesigned on every knob move: the closed form, the root
// search and both section designs. Target: under 20 us.
static void BM_DesignToneStack(benchmark::State& state)
{
    Biquad b;
    FirstOrder f;
    float treble = 0.3f;
    for (auto _ : state) {
        treble = treble > 0.9f ? 0.1f : treble + 0.01f;
        const float rt = 250000.0f;
        designToneStack(b, f, 1000, rt * (1 - treble), 250e-12f, 56000, rt * treble, 20e-9f, 100000, 20e-9f,
                        12500, 1e6f);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(f);
    }
    reportBudget(state, 20000.0);
}
BENCHMARK(BM_DesignToneStack);

// One oversampled 32-sample block: 64 samples of each of two channels.
// Target: under 0.5 us per channel, 1 us for the pair.
static void BM_CircuitStageProcess64(benchmark::State& state)
{
    CircuitStage stage;
    stage.setFormat(88200.0f, 2);
    stage.loadResponseTable(20.0f, 180.0f, 300.0f);
    stage.setTimeConstants(68000.0f, 40.0f, 2.2e-8f, 1e6f);
    stage.reset();
    // Fresh input every block: processing the stage's own output again would
    // decay into silence (and once into subnormals) and measure that instead.
    alignas(16) float sourceLeft[64], sourceRight[64], left[64], right[64];
    for (int i = 0; i < 64; ++i) {
        sourceLeft[i] = 200.0f * ((i % 9) - 4) / 4.0f;
        sourceRight[i] = -sourceLeft[i];
    }
    for (auto _ : state) {
        std::copy(sourceLeft, sourceLeft + 64, left);
        std::copy(sourceRight, sourceRight + 64, right);
        stage.process(left, right, 64);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
        benchmark::ClobberMemory();
    }
    reportBudget(state, 1000.0);
}
BENCHMARK(BM_CircuitStageProcess64);
