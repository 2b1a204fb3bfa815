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

// The ladder's recursion is one chain of dependent float operations per
// sample (feedback, four poles, the cubic: about 18 operations of 4 cycles),
// which the second filter of the pair overlaps: about 72 cycles a sample, so
// 128 samples take some 4 us at 2.1 GHz whatever the code around them. The
// order of the operations is what the filter specifies (no reassociation, no
// contraction), so this is the bound the target follows.
void BM_CubicLadderPair(benchmark::State& state) {
    CubicLadderFilter first, second;
    first.setCutoffAndResonance(1500.0f, 0.6f);
    second.setCutoffAndResonance(1500.0f, 0.6f);
    float v[128];
    for (auto _ : state) {
        fillVoiceBlock(v);
        first.process(v, 128);
        second.process(v, 128);
        benchmark::DoNotOptimize(v);
    }
    state.SetLabel("target 4.5 us per 128 samples");
}
BENCHMARK(BM_CubicLadderPair);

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
    float v[128];
    for (auto _ : state) {
        fillVoiceBlock(v);
        // Reducer and crusher bypassed: the drive, ceiling and fold shape alone.
        stage.process(v, 128, 2, 5, 1.5f, 0.6f, 0.8f, 0.0f, 0.0f, 0.0f, 0.0f);
        benchmark::DoNotOptimize(v);
    }
    state.SetLabel("target 3 us per 128 samples");
}
BENCHMARK(BM_BlockKernelStageKind5);

} // namespace
