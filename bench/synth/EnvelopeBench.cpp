#include "EnvelopeGenerator.h"
#include "LayerEnvelope.h"
#include "StoredEnvelope.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// One long segment of the given shape, so that every block lies inside it.
void longSegment(BreakpointEnvelope& e, int shape) {
    e.resetToDefault(3);
    e.setLength(0, 100000000);
    e.setLength(1, 1000);
    e.setLength(2, 1000);
    e.setShape(0, shape);
    e.setCurvature(0, 0.8f);
    e.setLevel(0, 0.0f);
    e.setLevel(1, 1.0f);
}

void renderInsideSegment(benchmark::State& state, int shape, const char* label) {
    BreakpointEnvelope e(3);
    longSegment(e, shape);
    EnvelopeGenerator g(e, false, 0);
    g.seek(100.0f, false);
    float values[128];
    int finished[128];
    for (auto _ : state) {
        if (g.position() > 90000000.0f)
            g.seek(100.0f, false);
        g.renderBlock(128, 0, values, finished);
        benchmark::DoNotOptimize(values);
        benchmark::ClobberMemory();
    }
    state.SetLabel(label);
}

} // namespace

// renderBlock(128) well inside a linear segment. Target: 0.5 us.
static void BM_EnvelopeRenderBlockLinear(benchmark::State& state) {
    renderInsideSegment(state, 0, "target 500 ns");
}
BENCHMARK(BM_EnvelopeRenderBlockLinear);

// renderBlock(128) well inside a power-curve segment. Target: 1 us.
static void BM_EnvelopeRenderBlockPowerCurve(benchmark::State& state) {
    renderInsideSegment(state, 14, "target 1000 ns");
}
BENCHMARK(BM_EnvelopeRenderBlockPowerCurve);

// One block of 128 frames for 64 voices with 9 layer envelopes each, of mixed
// shapes and lengths, advanced once per block and released and restarted in
// turn. Target: 10 % of the 2.9 ms block budget.
static void BM_EnvelopeVoiceBlock(benchmark::State& state) {
    const int shapes[] = {0, 14, 18, 0, 7, 3, 19, 11, 14};
    std::vector<std::unique_ptr<StoredEnvelope>> stored;
    for (int k = 0; k < 9; ++k) {
        auto e = std::make_unique<StoredEnvelope>(8);
        for (int i = 0; i < 8; ++i) {
            e->setLength(i, 400 + 731 * ((i + k) % 5));
            e->setShape(i, shapes[(i + k) % 9]);
            e->setCurvature(i, 0.1f * static_cast<float>((i + k) % 10) + 0.05f);
            e->setLevel(i, 0.1f * static_cast<float>((3 * i + k) % 10));
        }
        e->loopFlag = k % 3 == 0;
        stored.push_back(std::move(e));
    }
    std::vector<std::unique_ptr<LayerEnvelope>> envelopes;
    for (int v = 0; v < 64; ++v)
        for (int k = 0; k < 9; ++k) {
            envelopes.push_back(std::make_unique<LayerEnvelope>());
            envelopes.back()->start(*stored[k], stored[k]->loopFlag != 0, 0, 0.0f, false, 44100.0f, 120.0f, 0);
            envelopes.back()->setDepth(0.8f);
        }
    long block = 0;
    for (auto _ : state) {
        float sum = 0.0f;
        for (size_t i = 0; i < envelopes.size(); ++i) {
            LayerEnvelope& env = *envelopes[i];
            const long age = (block + static_cast<long>(i) * 7) % 400;
            float value;
            int running;
            if (env.advance(age < 300 ? 0 : 1, value, running, 128))
                env.envelope().restart();
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
        ++block;
    }
    state.SetLabel("target 290000 ns (10 % of 2.9 ms)");
}
BENCHMARK(BM_EnvelopeVoiceBlock);
