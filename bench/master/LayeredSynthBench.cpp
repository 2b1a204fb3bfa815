// The layered synth's note path on the audio thread. Targets (Release
// build): a note-on of both layers, each over an instrument whose bundles
// have eight layer hit stacks (eight-entry choice lists), in 10 us (0.35 % of
// the 2.9 ms block budget at 44.1 kHz), with the allocations counted while
// it runs ("allocations", to be 0) and the choices the last start took; and
// 65 voices playing a sample on both layers rendered through one block of
// 128 frames, printed as a share of that budget ("budget_share"), without
// allocating.
#include "../../tests/engine/ZoneFixtures.h"
#include "../../tests/master/LayeredTestPart.h"
#include "../../tests/master/SineInstrument.h"
#include "../../tests/synth/VoiceTestSupport.h"
#include "PartParameterLayout.h"
#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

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
    // Eight note-ons per iteration (the pause around the clean-up costs
    // more than one note-on); the time per note-on is the "per_note_on" rate.
    constexpr int kBatch = 8;
    int key = 24;
    const long before = benchAllocations.load();
    long notes = 0;
    long started = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            part.send(0x90, key + 5 * i, 100);
        state.PauseTiming();
        started += part.activeCount();
        for (int i = 0; i < kBatch; ++i)
            part.send(0x80, key + 5 * i, 0);
        part.stopVoices(1);
        state.ResumeTiming();
        key = key < 60 ? key + 1 : 24;
        notes += kBatch;
    }
    const long allocations = benchAllocations.load() - before;
    state.counters["per_note_on"] =
        benchmark::Counter(static_cast<double>(notes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["zone_choices"] = part.lastPreparedZoneCount(0);
    state.SetLabel("target 10 us per note-on");
    // 1 when every note-on started its voice.
    state.counters["started_share"] = notes > 0 ? static_cast<double>(started) / static_cast<double>(notes) : 0.0;
}
BENCHMARK(BM_LayeredNoteOnBothLayers)->Unit(benchmark::kMicrosecond);

void BM_Layered65VoicesRender128(benchmark::State& state)
{
    static SineInstrument* sine = [] {
        std::vector<float> wave(88200);
        for (size_t k = 0; k < wave.size(); ++k)
            wave[k] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 261.6256 * static_cast<double>(k) / 44100.0));
        return new SineInstrument(wave, 60, true);
    }();
    LayeredTestPart part(58);
    for (int l = 0; l < 2; ++l) {
        part.setLayerSource(l, true);
        part.setValue(RhLayeredSynth::playbackParameter(l, RhLayeredSynth::kSubLayerActive), 1.0f);
        part.setValue(RhLayeredSynth::playbackParameter(l, RhLayeredSynth::kSubLayerVolume), 0.75f);
        part.applyParameterChange(RhLayeredSynth::playbackParameter(l, RhLayeredSynth::kTimbre), 0.5f);
        part.applyParameterChange(RhLayeredSynth::playbackParameter(l, RhLayeredSynth::kSubLayerMute), 0.0f);
        part.layerSources(l).setSource(sine->instrument.get(), 0, 0, 127);
    }
    part.flushParameterChanges();
    StoredEnvelope holding;
    voice_test::holdingEnvelope(holding, 200);
    for (int l = 0; l < 2; ++l)
        part.setEnvelope(PartLayout::ampEnvelopeFirstIndex(l), holding);
    for (int i = 0; i < 65; ++i)
        part.send(0x90, 30 + i, 100);
    const long before = benchAllocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        part.renderBlock();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long allocations = benchAllocations.load() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["voices"] = part.activeCount();
    // One block's time over the block's own length (128 / 44100 s).
    state.counters["budget_share"] =
        state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) / (128.0 / 44100.0) : 0.0;
}
BENCHMARK(BM_Layered65VoicesRender128)->Unit(benchmark::kMicrosecond);

} // namespace
