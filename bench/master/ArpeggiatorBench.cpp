// The arpeggiator on the audio thread: one step event with 14 held notes in
// "Repeat x4" over 4 octaves (224 ordered items) with a chord value and with
// a sliding transposition (target 10 us each, 0.35 % of a 2.9 ms block);
// recording one note and one eight-step bend ramp (target 2 us each); all
// without allocation ("allocations" counts operator new of this binary).
// applySpan over a 64-step pattern is printed.
#include "AllocationCount.h"
#include "Arpeggiator.h"
#include "GrooveSettings.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <benchmark/benchmark.h>

namespace {

// A part that holds 14 notes and swallows what it is asked to play.
class BenchPart : public ArpeggiatorHost {
public:
    BenchPart()
    {
        for (int i = 0; i < ArpParamBlock::kParameterCount; ++i)
            values[i] = ArpParamBlock::table().defaultAt(i);
        at(kArpOnOff) = 1.0f;
        at(kArpMode) = indexToParameterValue(kArpModeRepeat4);
        at(kArpOct) = indexToParameterValue(3);
        at(kArpClock) = indexToParameterValue(4);
    }
    float& at(int index) { return values[index - ArpParamBlock::kBaseIndex]; }
    float arpParameter(int index) override { return at(index); }
    void setArpParameter(int index, float value) override { at(index) = value; }
    float arpModulatedGate() override { return at(kArpLen); }
    float arpModulatedSpeed() override { return at(kArpSpd); }
    ParamBlockEngine* arpParameterSerializer() override { return nullptr; }
    bool arpIsFullLoad() override { return false; }
    float arpTempo() override { return 120.0f; }
    float arpSampleRate() override { return 48000.0f; }
    float arpSongPosition() override { return songPosition; }
    void collectHeldNotes(SmallNoteList& out, bool) override
    {
        out.clear();
        for (int i = 0; i < 14; ++i)
            out.addNote(36 + 3 * i, 60 + i, 0);
    }
    void collectSoundingNotes(SmallNoteList& out) override { out.clear(); }
    void startArpNote(int note, int, int, int, int) override { played += note; }
    void arpStopVoices(int) override {}
    void resetPlaybackRate() override {}
    void clearBendCurve(float) override { points = 0; }
    bool addBendPoint(float, float) override { return ++points <= 64; }
    void startSlideCurve(int) override {}
    void setFullBendRange() override {}
    void startArpPlayer(Loop*, float, float, GrooveListener*, int) override {}
    void updateArpPlayer(Loop*, float) override {}
    bool arpPlayerStep(ArpPlayerStep&) override { return false; }
    GrooveSettings* feelSettings() override { return &feel; }
    bool grooveAvailable() override { return true; }
    void patchName(SimpleString& out) override { out.assign("Bench"); }
    void lockEngine() override {}
    void unlockEngine() override {}

    float values[ArpParamBlock::kParameterCount] = {};
    float songPosition = 0.0f;
    long played = 0;
    int points = 0;
    GrooveSettings feel;
};

// A pattern of quarter-beat steps at 4608 ticks per quarter.
SliceSequence pattern(int steps, int value, float slide)
{
    SliceSequence sequence(1);
    sequence.steps.clear();
    for (int i = 0; i < steps; ++i) {
        SliceSequenceStep step;
        step.init(i * 1152, (i + 1) * 1152, value, 100, -1);
        step.speed = slide;
        sequence.appendStep(&step);
    }
    SliceSequenceStep marker;
    marker.init(steps * 1152, 0, -1, 127, -1);
    sequence.appendStep(&marker);
    return sequence;
}

// A save hands a pending pattern to the player.
void publish(Arpeggiator& arp)
{
    SimpleString text(nullptr, SimpleString::zeroed);
    XmlDocument document(&text);
    XmlElement element;
    if (document.beginWriting(element)) {
        element.openTag("ARP");
        arp.serializeXml(element, 0, true);
        element.closeTag("ARP");
    }
    document.close();
}

void stepEvent(benchmark::State& state, int value, float slide)
{
    BenchPart part;
    Arpeggiator arp(&part);
    arp.setPatternSteps(pattern(16, value, slide), true, true);
    publish(arp);
    const long before = benchAllocations.load();
    int i = 0;
    for (auto _ : state) {
        arp.onPlayerEvent(2, Arpeggiator::kValueBias - value, 100, 6000.0f, 0.25f * (i % 16), 6000.0f * (i % 16), 0);
        ++i;
    }
    benchmark::DoNotOptimize(part.played);
    state.counters["allocations"] = static_cast<double>(benchAllocations.load() - before);
}

void BM_ArpStepChordInversion(benchmark::State& state) { stepEvent(state, 62, -1.0f); }
void BM_ArpStepSlidingTransposition(benchmark::State& state) { stepEvent(state, 5, 0.5f); }

void BM_ArpRecordNote(benchmark::State& state)
{
    BenchPart part;
    Arpeggiator arp(&part);
    arp.startRecording(nullptr, 10000);
    const long before = benchAllocations.load();
    long skipped = 0;   // made by the re-arming outside the timed part
    for (auto _ : state) {
        arp.playNote(60, 100, 80, 6000, 0);
        if (arp.recordedNoteCount() > 1000000) {
            state.PauseTiming();
            const long rearming = benchAllocations.load();
            arp.startRecording(nullptr, 10000);
            skipped += benchAllocations.load() - rearming;
            state.ResumeTiming();
        }
    }
    state.counters["allocations"] = static_cast<double>(benchAllocations.load() - before - skipped);
    state.counters["dropped"] = arp.droppedRecordEvents();
}

void BM_ArpRecordBendRamp(benchmark::State& state)
{
    BenchPart part;
    Arpeggiator arp(&part);
    arp.startRecording(nullptr, 10000);
    arp.playNote(60, 100, 80, 6000, 0);   // the recording starts at beat 0
    const long before = benchAllocations.load();
    const float up = 8192.0f + 2.0f * 8192.0f / 24.0f;
    long events = 0;
    long skipped = 0;
    int i = 0;
    for (auto _ : state) {
        part.songPosition = 0.01f * static_cast<float>(++i);
        arp.recordBend(0, 0.0f, (i % 2) ? up : 8192.0f);   // 9 events from the last bend
        events += 9;
        if (events > 3000000) {
            state.PauseTiming();
            const long rearming = benchAllocations.load();
            arp.startRecording(nullptr, 10000);
            skipped += benchAllocations.load() - rearming;
            part.songPosition = 0.0f;
            i = 0;
            arp.playNote(60, 100, 80, 6000, 0);
            events = 0;
            state.ResumeTiming();
        }
    }
    state.counters["allocations"] = static_cast<double>(benchAllocations.load() - before - skipped);
    state.counters["dropped"] = arp.droppedRecordEvents();
}

void BM_ArpApplySpan64(benchmark::State& state)
{
    BenchPart part;
    part.at(kArpSpan) = indexToParameterValue(40);
    Arpeggiator arp(&part);
    const SliceSequence full = pattern(64, 0, -1.0f);
    arp.setPatternSteps(full, true, true);
    SliceSequence copy(full);
    int i = 0;
    for (auto _ : state) {
        part.at(kArpSpan) = indexToParameterValue((i++ % 2) ? 40 : 64);
        benchmark::DoNotOptimize(arp.applySpan(copy));
    }
}

} // namespace

BENCHMARK(BM_ArpStepChordInversion);
BENCHMARK(BM_ArpStepSlidingTransposition);
BENCHMARK(BM_ArpRecordNote);
BENCHMARK(BM_ArpRecordBendRamp);
BENCHMARK(BM_ArpApplySpan64);
