#include "NoiseTableOscillator.h"
#include "StereoNoiseSource.h"
#include "WavetableOscillator.h"
#include "WavetableSets.h"

#include "../dsp/BenchBudget.h"

#include <benchmark/benchmark.h>

#include <chrono>

// The targets are shares of one 128-frame block's 2.9 ms (see BenchBudget.h).
namespace {
void label(benchmark::State& state, double percent) {
    reportBudget(state, kBlockBudgetSeconds * 1e9 * percent / 100.0);
}
} // namespace

// Building every built-in table set at the first request: measured only when
// it runs alone (--benchmark_filter=WavetableGeneration), before any table use.
// Target: 1 s.
static void BM_WavetableGeneration(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        prepareWavetableSets();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["generation_s"] = seconds;
    }
    state.SetLabel("target 1 s");
}
BENCHMARK(BM_WavetableGeneration)->Iterations(1);

// The plain table read. Target: 0.2 % of the block budget.
static void BM_WavetableRenderPlain(benchmark::State& state) {
    WavetableOscillator osc;
    osc.start(kSawsquareFat, nullptr, 0, 880.0f, 44100.0f, 0.0f, 0.0f, 0.05f);
    float left[128], right[128];
    for (auto _ : state) {
        osc.render(left, right, 128, 0, nullptr, 0.0f, 0.0f, 1.0f);
        benchmark::DoNotOptimize(left);
    }
    label(state, 0.2);
}
BENCHMARK(BM_WavetableRenderPlain);

// Morph, a moving shape and hard sync together. Target: 1 % of the block budget.
static void BM_WavetableRenderMorphShapeSync(benchmark::State& state) {
    WavetableOscillator osc;
    osc.start(kSawsquareThin, nullptr, 0, 880.0f, 44100.0f, 0.0f, 0.0f, 0.05f);
    float left[128], right[128];
    float shape = 0.0f;
    for (auto _ : state) {
        shape = shape > 0.9f ? 0.1f : shape + 0.01f;
        osc.render(left, right, 128, 0, nullptr, 0.6f, shape, 0.3f);
        benchmark::DoNotOptimize(left);
    }
    label(state, 1.0);
}
BENCHMARK(BM_WavetableRenderMorphShapeSync);

// The stereo noise with both ladders. Target: 0.2 % of the block budget.
static void BM_StereoNoiseRender(benchmark::State& state) {
    StereoNoiseSource noise;
    float left[128], right[128];
    for (auto _ : state) {
        noise.render(left, right, 128, 0, nullptr, 0.4f, 0.5f, 0.7f);
        benchmark::DoNotOptimize(left);
    }
    label(state, 0.2);
}
BENCHMARK(BM_StereoNoiseRender);

// The pitched noise. Target: 0.2 % of the block budget.
static void BM_NoiseTableRender(benchmark::State& state) {
    NoiseTableOscillator noise(300.0f, 44100.0f);
    float left[128], right[128];
    for (auto _ : state) {
        noise.render(left, right, 128, 0, nullptr, 0.0f, 0.0f, 0.0f);
        benchmark::DoNotOptimize(left);
    }
    label(state, 0.2);
}
BENCHMARK(BM_NoiseTableRender);
