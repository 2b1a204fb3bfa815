// The layered synth's note path on the audio thread. Target (Release
// build): a note-on of both layers, each over an instrument whose bundles
// have eight layer hit stacks (eight-entry choice lists), in 10 us (0.35 % of
// the 2.9 ms block budget at 44.1 kHz), with the allocations counted while
// it runs ("allocations", to be 0) and the choices the last start took.
#include "../../tests/engine/ZoneFixtures.h"
#include "../../tests/master/LayeredTestPart.h"
#include "AllocationCount.h"

#include <benchmark/benchmark.h>

namespace {

void BM_LayeredNoteOnBothLayers(benchmark::State& state)
{
    static MemoryInstrument* instruments[2] = {new MemoryInstrument(0, 128, 8, 4, true, "A"),
                                               new MemoryInstrument(0, 128, 8, 4, true, "B")};
    LayeredTestPart part(58);
    for (int l = 0; l < 2; ++l) {
        part.setLayerSource(l, true);
        for (int j = 0; j < 4; ++j)
            part.setValue(RhLayeredSynth::playbackParameter(l, RhLayeredSynth::kSubLayerActive + j), 1.0f);
        part.layerSources(l).setSource(instruments[l]->instrument.get(), 0, 0, 127);
    }
    int key = 24;
    const long before = benchAllocations.load();
    long notes = 0;
    long started = 0;
    for (auto _ : state) {
        part.send(0x90, key, 100);
        state.PauseTiming();
        started += part.activeCount() > 0 ? 1 : 0;
        part.send(0x80, key, 0);
        part.stopVoices(1);
        state.ResumeTiming();
        key = key < 100 ? key + 1 : 24;
        ++notes;
    }
    state.counters["allocations"] = static_cast<double>(benchAllocations.load() - before);
    state.counters["zone_choices"] = part.lastPreparedZoneCount(0);
    state.SetLabel("target 10 us per note-on");
    // 1 when every note-on started its voice.
    state.counters["started_share"] = notes > 0 ? static_cast<double>(started) / static_cast<double>(notes) : 0.0;
}
BENCHMARK(BM_LayeredNoteOnBothLayers)->Unit(benchmark::kMicrosecond);

} // namespace
