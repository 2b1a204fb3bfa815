#include "Lfo.h"
#include "ModSourceTable.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// One block's value pushes: 16 modulators, each on its own damped slot, for
// 64 voices, then the slews advanced. Target: 1 % of the 2.9 ms block budget.
static void BM_ModulationBlockPushes(benchmark::State& state)
{
    ModSourceTable table;
    std::vector<std::unique_ptr<ModOutput>> outputs;
    std::vector<std::unique_ptr<ModSource>> feeds;
    for (int i = 0; i < 16; ++i) {
        outputs.push_back(std::make_unique<ModOutput>());
        outputs.back()->polarity = i % 2;
        table.addModulator(outputs.back().get(), "LFO1");
        feeds.push_back(std::make_unique<ModSource>());
        table.registerSource(feeds.back().get(), "Target", i + 1, nullptr, 0);
    }
    for (int i = 0; i < 16; ++i) {
        table.setSlotSource(i, i);
        table.setSlotDestination(i, i);
        table.setSlotDamping(i, 0.5f);
    }
    float x = 0.0f;
    for (auto _ : state) {
        x = x > 0.9f ? 0.0f : x + 0.01f;
        for (auto& m : outputs)
            for (int v = 0; v < 64; ++v)
                m->setValue(v, x);
        table.advanceSlews();
        benchmark::ClobberMemory();
    }
    state.SetLabel("target 29024 ns (1 % of 2.9 ms)");
}
BENCHMARK(BM_ModulationBlockPushes);

// One LFO tick of each waveform but the chaotic one. Target: 100 ns.
static void BM_LfoTick(benchmark::State& state)
{
    Lfo l;
    l.setWaveform(static_cast<int>(state.range(0)));
    l.setShapeValue(0.3f);
    for (auto _ : state)
        benchmark::DoNotOptimize(l.tick(128));
    state.SetLabel("target 100 ns");
}
BENCHMARK(BM_LfoTick)->DenseRange(0, 5)->Arg(8);

// The chaotic waveform over a 128-frame block (it integrates per sample). Target: 2 us.
static void BM_LfoChaotic128(benchmark::State& state)
{
    Lfo l;
    l.setFrequency(4.0f);
    l.setWaveform(6);
    for (auto _ : state)
        benchmark::DoNotOptimize(l.tick(128));
    state.SetLabel("target 2000 ns");
}
BENCHMARK(BM_LfoChaotic128);
