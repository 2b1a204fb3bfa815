// One 128-frame buffer of a part at 44.1 kHz with 64 sounding voices and four
// active pass-through rack units (both layer racks and both part racks), the
// layer send and the aux return on. The voices write a constant, so the time
// is the part's own work around them; BM_VoicesAlone gives what the same
// voices cost by themselves, to take off. Target: 5 % of the 2.9 ms block,
// 145 us, and no allocation in render (counted by the benchmarks' allocation
// counter and shown as "allocations").
#include "../../tests/engine/PartRenderEngine.h"
#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

std::atomic<long>& allocations = benchAllocations;

struct Setup {
    Setup()
    {
        EffectsRack::registerUnit(PartRenderEngine::kUnitType, [] { return static_cast<EffectUnit*>(new PassCountingUnit); });
        for (int r = 0; r < 2; ++r) {
            engine.putUnit(*engine.layer(r)->rack, 0);
            engine.putUnit(*engine.partRack(r), 0);
        }
        engine.setParameter(PartLayout::layerPlaceIndex(0, 267), 0, 0, 0.5f);
        engine.setParameter(2505, 0, 0, 0.5f);
        for (int v = 0; v < 64; ++v) {
            SineTestVoice* voice = engine.startSine(v % 2 ? 30 + v : 128 + v, 100.0, 0.5f, 0.5f, v);
            voice->constant = true;
            voices[v] = voice;
        }
        engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    }
    ~Setup() { EffectsRack::registerUnit(PartRenderEngine::kUnitType, nullptr); }
    PartRenderEngine engine;
    OutputList out{128};
    SineTestVoice* voices[64] = {};
};

void BM_PartRender64Voices(benchmark::State& state)
{
    Setup setup;
    const long before = allocations.load();
    for (auto _ : state) {
        setup.engine.render(setup.out.lists, 128, 1.0f, 0.5f, 1, 0);
        benchmark::DoNotOptimize(setup.out.list.blockAt(0)->channel(0)[5]);
    }
    state.counters["allocations"] = double(allocations.load() - before);
    state.SetLabel("target 145 us less BM_VoicesAlone, 0 allocations");
}
BENCHMARK(BM_PartRender64Voices)->Unit(benchmark::kMicrosecond);

void BM_VoicesAlone(benchmark::State& state)
{
    Setup setup;
    AudioBlock blocks[4];
    for (AudioBlock& b : blocks) {
        b.init(2);
        b.frameCount = 128;
    }
    AudioBlock* const outputs[4] = {&blocks[0], &blocks[1], &blocks[2], &blocks[3]};
    const float gains[2] = {1.0f, 1.0f};
    float last[2] = {};
    for (auto _ : state) {
        for (SineTestVoice* voice : setup.voices) {
            blocks[0].clear(128);
            blocks[1].clear(128);
            voice->render(outputs, 0, gains, last);
        }
        benchmark::DoNotOptimize(blocks[0].channel(0)[5]);
    }
}
BENCHMARK(BM_VoicesAlone)->Unit(benchmark::kMicrosecond);

} // namespace

