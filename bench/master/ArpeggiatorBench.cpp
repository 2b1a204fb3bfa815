// The arpeggiator on the audio thread: one step event with 14 held notes in
// "Repeat x4" over 4 octaves (224 ordered items) with a chord value and with
// a sliding transposition (target 10 us each, 0.35 % of a 2.9 ms block);
// recording one note and one eight-step bend ramp (target 2 us each); all
// without allocation ("allocations": the benchmarks' allocation counter).
// applySpan over a 64-step pattern is printed.
#include "../../tests/master/ArpStandInPart.h"
#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

namespace {

// A part that holds 14 notes, in "Repeat x4" over 4 octaves with quarter-beat steps.
void setUp(ArpStandInPart& part)
{
    std::vector<int> notes;
    for (int i = 0; i < 14; ++i)
        notes.push_back(36 + 3 * i);
    part.hold(notes, 90);
    part.setChoice(kArpMode, kArpModeRepeat4);
    part.setChoice(kArpOct, 3);
    part.setChoice(kArpClock, 4);
}

// Quarter-beat steps at 4608 ticks per quarter, all of one value and slide.
SliceSequence pattern(int steps, int value, float slide)
{
    return makePattern(std::vector<int>(static_cast<size_t>(steps), value), 1152, 4608, {},
                       std::vector<float>(static_cast<size_t>(steps), slide));
}

void stepEvent(benchmark::State& state, int value, float slide)
{
    ArpStandInPart part;
    setUp(part);
    Arpeggiator arp(&part);
    arp.setPatternSteps(pattern(16, value, slide), true, true);
    writeArpElement(arp);   // the save hands the pattern to the player
    const long before = benchAllocations.load();
    int i = 0;
    for (auto _ : state) {
        arp.onPlayerEvent(2, Arpeggiator::kValueBias - value, 100, 6000.0f, 0.25f * (i % 16), 6000.0f * (i % 16), 0);
        ++i;
    }
    benchmark::DoNotOptimize(part.started.data());
    state.counters["allocations"] = static_cast<double>(benchAllocations.load() - before);
}

void BM_ArpStepChordInversion(benchmark::State& state) { stepEvent(state, 62, -1.0f); }
void BM_ArpStepSlidingTransposition(benchmark::State& state) { stepEvent(state, 5, 0.5f); }

// A fresh recording (outside the timed part) that starts at beat 0 with one
// note; answers the allocations it made.
long rearm(benchmark::State& state, Arpeggiator& arp, ArpStandInPart& part)
{
    state.PauseTiming();
    const long before = benchAllocations.load();
    part.songPosition = 0.0f;
    arp.startRecording(nullptr, 10000);
    arp.playNote(60, 100, 80, 6000, 0);
    const long made = benchAllocations.load() - before;
    state.ResumeTiming();
    return made;
}

void BM_ArpRecordNote(benchmark::State& state)
{
    ArpStandInPart part;
    setUp(part);
    Arpeggiator arp(&part);
    arp.startRecording(nullptr, 10000);
    const long before = benchAllocations.load();
    long skipped = 0;   // made by the re-arming outside the timed part
    for (auto _ : state) {
        arp.playNote(60, 100, 80, 6000, 0);
        if (arp.recordedNoteCount() > 1000000)
            skipped += rearm(state, arp, part);
    }
    state.counters["allocations"] = static_cast<double>(benchAllocations.load() - before - skipped);
    state.counters["dropped"] = arp.droppedRecordEvents();
}

void BM_ArpRecordBendRamp(benchmark::State& state)
{
    ArpStandInPart part;
    setUp(part);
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
            skipped += rearm(state, arp, part);
            i = 0;
            events = 0;
        }
    }
    state.counters["allocations"] = static_cast<double>(benchAllocations.load() - before - skipped);
    state.counters["dropped"] = arp.droppedRecordEvents();
}

void BM_ArpApplySpan64(benchmark::State& state)
{
    ArpStandInPart part;
    setUp(part);
    part.setChoice(kArpSpan, 40);
    Arpeggiator arp(&part);
    const SliceSequence full = pattern(64, 0, -1.0f);
    arp.setPatternSteps(full, true, true);
    SliceSequence copy(full);
    int i = 0;
    for (auto _ : state) {
        part.setChoice(kArpSpan, (i++ % 2) ? 40 : 64);
        benchmark::DoNotOptimize(arp.applySpan(copy));
    }
}

} // namespace

BENCHMARK(BM_ArpStepChordInversion);
BENCHMARK(BM_ArpStepSlidingTransposition);
BENCHMARK(BM_ArpRecordNote);
BENCHMARK(BM_ArpRecordBendRamp);
BENCHMARK(BM_ArpApplySpan64);
