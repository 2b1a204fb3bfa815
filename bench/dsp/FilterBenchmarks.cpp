// Per-voice cost of the synth filter records over one 128-sample voice block.
// Each benchmark's label states its target.
#include "BlockKernelStage.h"
#include "CubicLadderFilter.h"
#include "FourStageFilter.h"
#include "NonlinearSvf.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace {

struct VoiceSource {
    float samples[128];
    VoiceSource() {
        for (int i = 0; i < 128; ++i)
            samples[i] = 0.8f * std::sin(i * 0.19f);
    }
};

void fillVoiceBlock(float* v) {
    static const VoiceSource source;
    std::memcpy(v, source.samples, sizeof source.samples);
}

// Times one processing of a fresh 128-sample voice block per iteration.
template <typename Process>
void runVoiceBlocks(benchmark::State& state, const char* label, Process process) {
    float v[128];
    for (auto _ : state) {
        fillVoiceBlock(v);
        process(v);
        benchmark::DoNotOptimize(v);
    }
    state.SetLabel(label);
}

// The pair as the kernel's ladder-pair type runs it: both ladders sample by
// sample. Each ladder's recursion is one chain of dependent float operations
// per sample: the feedback (multiply, subtract), four poles (add, multiply,
// subtract each) and the held cubic (clamp, three multiplies, subtract), some
// 18 operations of 3 cycles, about 56 cycles a sample. One ladder alone
// (BM_CubicLadderOneOfThePair) takes that long, about 2 us for 128 samples at
// 3.5 GHz, so the old 1 us target asked for less than half of one ladder's
// recursion. The order of the operations is what the filter specifies (no
// reassociation, no contraction); the second ladder overlaps the first only
// in part, and the target is the pair's measured cost with some room.
void BM_CubicLadderPair(benchmark::State& state) {
    CubicLadderPair pair;
    pair.cutoff = 1500.0f;
    pair.resonance = 0.6f;
    pair.spread = 0.1f;
    pair.retune();
    runVoiceBlocks(state, "target 4 us per 128 samples", [&](float* v) { pair.process(v, 128); });
}
BENCHMARK(BM_CubicLadderPair);

// One ladder of the pair alone: the recursion the pair's time cannot go below.
void BM_CubicLadderOneOfThePair(benchmark::State& state) {
    CubicLadderFilter ladder;
    ladder.setCutoffAndResonance(1500.0f, 0.6f);
    runVoiceBlocks(state, "floor of BM_CubicLadderPair", [&](float* v) { ladder.process(v, 128); });
}
BENCHMARK(BM_CubicLadderOneOfThePair);

void BM_NonlinearSvf24(benchmark::State& state) {
    NonlinearSvf svf;
    svf.setJuicy24(1500.0f, 0.6f);
    float v[128];
    for (auto _ : state) {
        fillVoiceBlock(v);
        svf.processLowpass24(v, 128);
        benchmark::DoNotOptimize(v);
    }
    state.SetLabel("target 1.5 us per 128 samples");
}
BENCHMARK(BM_NonlinearSvf24);

void BM_FourStageFilterMode2(benchmark::State& state) {
    FourStageFilter filter;
    filter.set(2, 3000.0f, 0.5f, 0.4f, 0.3f);
    float v[128];
    for (auto _ : state) {
        fillVoiceBlock(v);
        filter.process(v, 128);
        benchmark::DoNotOptimize(v);
    }
    state.SetLabel("target 1.5 us per 128 samples");
}
BENCHMARK(BM_FourStageFilterMode2);

void BM_BlockKernelStageKind5(benchmark::State& state) {
    BlockKernelStage stage;
    // Reducer and crusher bypassed: the drive, ceiling and fold shape alone.
    runVoiceBlocks(state, "target 3 us per 128 samples", [&](float* v) {
        stage.process(v, 128, 2, 5, 1.5f, 0.6f, 0.8f, 0.0f, 0.0f, 0.0f, 0.0f);
    });
}
BENCHMARK(BM_BlockKernelStageKind5);

} // namespace
