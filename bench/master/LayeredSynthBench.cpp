// The layered synth's note path on the audio thread. Targets (Release
// build): a note-on of both layers, each over an instrument whose bundles
// have eight layer hit stacks (eight-entry choice lists), in 10 us (0.35 % of
// the 2.9 ms block budget at 44.1 kHz), with the allocations counted while
// it runs ("allocations", to be 0) and the choices the last start took; and
// 65 voices playing a sample on both layers rendered through one block of
// 128 frames, printed as a share of that budget ("budget_share"), without
// allocating. With both layers playing synthesis through their filters
// ("LPF Warm 24db", filter envelopes, LFO and Key rows on the cutoff): a
// note-on in 15 us (0.5 % of the block budget), and a voice's block at
// 0.5 % of the budget ("budget_share_per_voice", 65 voices printed). The
// arpeggiator's clock with a chord held, its notes started and ended at their
// own frames, over 128-frame blocks of the synthesis voices it plays: a block
// in under 1 % of the budget ("budget_share"), without allocating.
#include "../../tests/master/ArpStandInPart.h"
#include "../../tests/engine/ZoneFixtures.h"
#include "../../tests/master/LayeredTestPart.h"
#include "../../tests/master/SineInstrument.h"
#include "../../tests/synth/VoiceTestSupport.h"
#include "ModSourceTable.h"
#include "PartLfo.h"
#include "PartParameterLayout.h"
#include "ValueConversions.h"
#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

// Starts 65 notes and renders 128-frame blocks: the allocations while it
// renders, the voices, and one block's time over the block's own length
// (128 / 44100 s), for all voices and per voice.
void renderSixtyFiveVoices(benchmark::State& state, LayeredTestPart& part)
{
    for (int i = 0; i < 65; ++i)
        part.send(0x90, 30 + i, 100);
    const long before = benchAllocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        part.renderBlock();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["allocations"] = static_cast<double>(benchAllocations.load() - before);
    const int voices = part.activeCount();
    state.counters["voices"] = voices;
    const double share =
        state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) / (128.0 / 44100.0) : 0.0;
    state.counters["budget_share"] = share;
    state.counters["budget_share_per_voice"] = voices > 0 ? share / voices : 0.0;
}

// Eight note-ons per iteration (the pause around the clean-up costs more
// than one note-on); the notes started, and the voices they started added
// to *started when given. The time per note-on is the "per_note_on" rate.
long timeNoteOns(benchmark::State& state, LayeredTestPart& part, long* started)
{
    constexpr int kBatch = 8;
    int key = 24;
    long notes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            part.send(0x90, key + 5 * i, 100);
        state.PauseTiming();
        if (started != nullptr)
            *started += part.activeCount();
        for (int i = 0; i < kBatch; ++i)
            part.send(0x80, key + 5 * i, 0);
        part.stopVoices(1);
        state.ResumeTiming();
        key = key < 60 ? key + 1 : 24;
        notes += kBatch;
    }
    return notes;
}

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
    const long before = benchAllocations.load();
    long started = 0;
    const long notes = timeNoteOns(state, part, &started);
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
    renderSixtyFiveVoices(state, part);
}
BENCHMARK(BM_Layered65VoicesRender128)->Unit(benchmark::kMicrosecond);

// Both layers play the fat saw-square through filter 1 "LPF Warm 24db" with
// their filter envelopes at half depth, and LFO 1 and the Key source move
// layer A's cutoff through two matrix rows.
void setUpFilteredSynthesis(LayeredTestPart& part)
{
    auto set = [&part](int index, float value) {
        part.setValue(index, value);
        part.applyParameterChange(index, value);
    };
    constexpr int kSawsquareStep = 5;
    constexpr int kWarm24Entry = 6;
    for (int l = 0; l < 2; ++l) {
        part.setChoice(RhLayeredSynth::layerParameter(l, RhLayeredSynth::kTypePlace), kSawsquareStep);
        part.setValue(RhLayeredSynth::layerParameter(l, 196), 1.0f);
        part.setValue(RhLayeredSynth::layerParameter(l, 19), 1.0f);  // the played key
        const int module = RhLayeredSynth::layerParameter(l, PartLayout::kFilterModuleOffset);
        const float places[][2] = {{0, 1.0f},  {3, 0.3f},  {4, 0.2f},  {7, indexToParameterValue(2)},
                                   {8, 0.5f},  {11, 0.5f}, {12, 1.0f}, {13, indexToParameterValue(kWarm24Entry)},
                                   {14, 0.5f}, {15, 0.5f}, {16, 0.5f}};
        for (const auto& place : places)
            set(module + int(place[0]), place[1]);
    }
    constexpr int kCutoffOfLayerA = 310;
    for (int r = 0; r < 2; ++r) {
        const ModSourceTable& table = part.modulationTable();
        const ModOutput* source = r == 0 ? &part.lfo(0)->output : &part.groupA(SynthEngine::kKey);
        const int first = 1695 + 7 * r;
        set(first, indexToParameterValue(table.indexOfModulator(source) + 1));
        set(first + 1, indexToParameterValue(table.findEntryById(kCutoffOfLayerA) + 1));
        set(first + 3, 0.2f);
    }
    part.flushParameterChanges();
}

void BM_LayeredFilteredSynthesisNoteOn(benchmark::State& state)
{
    LayeredTestPart part(58);
    setUpFilteredSynthesis(part);
    const long before = benchAllocations.load();
    const long notes = timeNoteOns(state, part, nullptr);
    state.counters["per_note_on"] =
        benchmark::Counter(static_cast<double>(notes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations"] = static_cast<double>(benchAllocations.load() - before);
    state.SetLabel("target 15 us per note-on");
}
BENCHMARK(BM_LayeredFilteredSynthesisNoteOn)->Unit(benchmark::kMicrosecond);

void BM_LayeredFilteredSynthesis65VoicesRender128(benchmark::State& state)
{
    LayeredTestPart part(58);
    setUpFilteredSynthesis(part);
    renderSixtyFiveVoices(state, part);
}
BENCHMARK(BM_LayeredFilteredSynthesis65VoicesRender128)->Unit(benchmark::kMicrosecond);

} // namespace

// A chord of three keys held with the arpeggiator on, "Up" over two octaves,
// sixteen steps of a sixteenth of a beat (1,378 frames at 120 BPM): the blocks
// that the clock runs through, the step notes it schedules and the voices
// they start and end.
void BM_LayeredArpeggiatorChordRender128(benchmark::State& state)
{
    LayeredTestPart part;
    part.setValue(RhLayeredSynth::kArpOnOff, 1.0f);
    part.setChoice(RhLayeredSynth::kArpClock, 6);
    part.setChoice(RhLayeredSynth::kArpSpan, 16);
    part.setChoice(RhLayeredSynth::kArpMode, kArpModeUp);
    part.setChoice(kArpOct, 1);
    part.setValue(RhLayeredSynth::kArpSpeed, 0.5f);
    Arpeggiator& arp = *part.arpeggiator();
    arp.setPatternSteps(makePattern(std::vector<int>(16, 0), 60, 240), true, false);
    writeArpElement(arp);
    for (int key : {57, 60, 64})
        part.send(0x90, key, 100);
    const long before = benchAllocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        part.renderBlock();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["allocations"] = static_cast<double>(benchAllocations.load() - before);
    state.counters["budget_share"] =
        state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) / (128.0 / 44100.0) : 0.0;
    state.SetLabel("target under 1 % of the block budget");
}
BENCHMARK(BM_LayeredArpeggiatorChordRender128)->Unit(benchmark::kMicrosecond);
