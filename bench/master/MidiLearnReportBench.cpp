// The MIDI learn report page over 2000 learns of a multi of eight parts
// (target: 20 ms on the editor's thread), and cloning part 1's 250 learns
// and eight learn-page controls to the seven other parts (2000 learns after;
// no target, the figure is printed).
#include "../../tests/master/LearnTestParts.h"

#include "CustomControl.h"
#include "LibraryItemRef.h"
#include "MidiLearn.h"

#include <benchmark/benchmark.h>

namespace {

using learntestparts::LearnMulti;

LearnMulti& multi()
{
    static LearnMulti* m = [] {
        auto* made = new LearnMulti(8);
        made->constructPartEngines(nullptr);
        return made;
    }();
    return *m;
}

// Part 1's learns on MIDI channel 1: 200 part parameters (every fourth a
// flex-learn in a rack), its mixing, 40 load learns with items, and the
// learns of eight controls on the learn page.
void addPartOneLearns(LearnMulti& m)
{
    LibraryItemRef item;
    item.name.assign("Warm <Pad> & Strings");
    item.library.assign("Core Library");
    int cc = 0;
    auto add = [&](int target, const LibraryItemRef* withItem) {
        MidiLearn* learn = m.addLearn(target, kLearnKindController, cc % 128, 0, 0, 0, 1, 0, withItem, 0, 0);
        if (learn)
            learn->nrpn = cc >= 128 ? 1 : 0;
        ++cc;
        return learn;
    };
    for (int q = 0; q < 200; ++q) {
        const bool flex = q % 4 == 0;
        MidiLearn* learn = add(m.global(0, flex ? 2335 + q / 4 : 10 + q), nullptr);
        if (learn && flex)
            learn->flex = 1;
    }
    for (int place : {26, 9, 94, 111, 43})
        add(86 + place, nullptr);
    add(231, nullptr);
    add(888888888, &item);
    for (int layer = 0; layer < 35; ++layer)
        add(888888938 + layer, &item);
    CustomControl control;
    control.kind = 1;
    control.page = CustomControl::kMlccPage;
    for (int j = 0; j < 8; ++j) {
        m.controls(0).setCustomControl(10 + j, control);
        add(m.global(0, 2552 + 10 + j), nullptr);
    }
}

void resetMulti(LearnMulti& m)
{
    m.clearLearns(0, 1, 2, 0);
    addPartOneLearns(m);
}

void BM_MidiLearnReport2000(benchmark::State& state)
{
    LearnMulti& m = multi();
    resetMulti(m);
    m.cloneFirstPartLearns();
    int learns = 0;
    MidiLearn copy;
    for (int i = 0; m.copyLearnAtLocked(i, copy) >= 0; ++i)
        learns += m.copyLearnAtLocked(i, copy) > 0;
    SimpleString page;
    for (auto _ : state) {
        m.buildMidiLearnReport(page);
        benchmark::DoNotOptimize(page.text());
    }
    state.counters["learns"] = learns;
    state.counters["page_bytes"] = page.length();
    state.counters["target_ms"] = 20;
}
BENCHMARK(BM_MidiLearnReport2000)->Unit(benchmark::kMillisecond);

void BM_CloneFirstPartLearns(benchmark::State& state)
{
    LearnMulti& m = multi();
    for (auto _ : state) {
        state.PauseTiming();
        resetMulti(m);
        state.ResumeTiming();
        m.cloneFirstPartLearns();
    }
    int learns = 0;
    MidiLearn copy;
    for (int i = 0; m.copyLearnAtLocked(i, copy) >= 0; ++i)
        learns += m.copyLearnAtLocked(i, copy) > 0;
    state.counters["learns_after"] = learns;
}
BENCHMARK(BM_CloneFirstPartLearns)->Unit(benchmark::kMillisecond);

} // namespace
