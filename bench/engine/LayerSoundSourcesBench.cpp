// A layer's zone search as a voice starts a note on the audio thread, over an
// instrument of 128 zones (one per key) whose bundles have eight layer hit
// stacks of four velocity layers: the search walks all eight stacks and the
// choice list keeps what it holds. Target (Release build): 3 us per search
// (0.1 % of the 2.9 ms block budget), also for an empty slot 2 falling back
// to slot 0. Printed without a target: slot 2 holding an instrument with no
// playable sample at all, where the nearest-zone search tries every zone
// before slot 0 is asked. The allocation check of the same searches lives in
// the tests.
#include "../../tests/engine/ZoneFixtures.h"
#include "LayerSoundSources.h"
#include "SampleChoiceList.h"

#include <benchmark/benchmark.h>

namespace {

struct BenchLayer {
    BenchLayer() : main(0, 128, 8, 4, true, "Main"), silent(0, 128, 8, 4, false, "Silent")
    {
        sources.setSource(main.instrument.get(), 0, 0, 127);
        withSilentSlot.setSource(main.instrument.get(), 0, 0, 127);
        withSilentSlot.setSource(silent.instrument.get(), 2, -1, -1);
    }
    MemoryInstrument main;
    MemoryInstrument silent;
    LayerSoundSources sources;
    LayerSoundSources withSilentSlot;
};

BenchLayer& benchLayer()
{
    static BenchLayer* layer = new BenchLayer();
    return *layer;
}

// Keys walk 0..127 so that the zone found lies anywhere in the list.
void runSearches(benchmark::State& state, LayerSoundSources& sources, int slot, bool withList, bool target = true)
{
    SampleChoiceList list;
    int zones = 0;
    int key = 0;
    for (auto _ : state) {
        SampleFileSpigot* tap = sources.findZones(key, (key * 7) % 127 + 1, 0, &zones, withList ? &list : nullptr,
                                                  slot, 1, 1, 0);
        benchmark::DoNotOptimize(tap);
        benchmark::DoNotOptimize(list.count());
        key = (key + 1) & 127;
    }
    if (target)
        state.counters["target_us"] = 3.0;
}

void BM_FindZonesWithList(benchmark::State& state)
{
    runSearches(state, benchLayer().sources, 0, true);
}

void BM_FindZonesFirstTap(benchmark::State& state)
{
    runSearches(state, benchLayer().sources, 0, false);
}

void BM_FindZonesFallingBackToMain(benchmark::State& state)
{
    runSearches(state, benchLayer().sources, 2, true);
}

void BM_FindZonesPastASilentSlot(benchmark::State& state)
{
    runSearches(state, benchLayer().withSilentSlot, 2, true, false);
}

} // namespace

BENCHMARK(BM_FindZonesWithList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindZonesFirstTap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindZonesFallingBackToMain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindZonesPastASilentSlot)->Unit(benchmark::kMicrosecond);
