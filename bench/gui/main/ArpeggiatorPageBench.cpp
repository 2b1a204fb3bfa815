// Part 1's arpeggiator page in the product's editor, with a pattern of 32 one-step
// notes over 32 steps, so every step shows its menu and its note bar: the whole step
// display rebuilt from the page's records and the engine's pattern (target under
// 2 ms), and the page's idle tick while the arpeggiator plays, which copies the
// pattern every second tick to find the play step (target under 0.2 ms a tick).
#include "Arpeggiator.h"
#include "ArpeggiatorPane.h"
#include "BitmapButtons.h"
#include "DadudOzuduv.h"
#include "EditorBenchSupport.h"
#include "MasterPane.h"
#include "PartEditorInterface.h"
#include "SliceSequence.h"
#include "StandInPartPane.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace arppagebench {

constexpr int kSteps = 32;
constexpr int kStepTicks = 480;

struct ArpPage {
    editorbench::OpenEditor open;
    ArpeggiatorPane* pane = nullptr;
    Arpeggiator* arp = nullptr;

    ArpPage()
    {
        open.window->showMainPage(0);
        open.editor->idle();
        auto* part = dynamic_cast<StandInPartPane*>(open.window->getPartPane(0));
        if (!part)
            std::abort();
        part->showPartPage(PartEditorInterface::kArpPage);
        pane = part->arpeggiatorPage();
        arp = pane ? pane->arpeggiator() : nullptr;
        if (!arp)
            std::abort();
        const int firstArp = 756 + ArpeggiatorPane::kArpOffset;
        DadudOzuduv* master = open.window->engine();
        master->setParameterAndNotifyHooks(firstArp + ArpParamBlock::kClock, 0, 0, indexToParameterValue(3));
        SliceSequence pattern(1);
        pattern.steps.clear();
        pattern.ticksPerQuarter = 960.0f;
        for (int i = 0; i < kSteps; ++i) {
            SliceSequenceStep step;
            step.init(i * kStepTicks, (i + 1) * kStepTicks, i % 5 == 0 ? 3 : 0, 40 + i, -1);
            step.speed = -1.0f;
            pattern.appendStep(&step);
        }
        SliceSequenceStep marker;
        marker.init(kSteps * kStepTicks, 0, 0, 127, -1);
        pattern.appendStep(&marker);
        arp->setPatternSteps(pattern, true, false);
        arp->swapPendingEdit(false);
        master->setParameterAndNotifyHooks(firstArp + ArpParamBlock::kSpan, 0, 0, indexToParameterValue(kSteps));
        master->setParameterAndNotifyHooks(firstArp + ArpParamBlock::kOnOff, 0, 0, 1.0f);
        // The engine's announcement of the new pattern, taken as the idle tick takes it;
        // the switch shows "on" as the editor's queue would show it.
        pane->takeEngineAnnouncements();
        pane->onOffSwitch()->setValue(1.0f);
    }
};

void BM_RefreshStepsOf32Notes(benchmark::State& state)
{
    ArpPage page;
    for (auto _ : state)
        page.pane->refreshSteps();
    int bars = 0;
    for (int j = 0; j < ArpeggiatorPane::kNoteBars; ++j)
        bars += page.pane->noteBar(j)->isVisible() ? 1 : 0;
    state.counters["note bars"] = bars;
}
BENCHMARK(BM_RefreshStepsOf32Notes)->Unit(benchmark::kMicrosecond);

void BM_IdleTickWhilePlaying(benchmark::State& state)
{
    ArpPage page;
    float position = 0.0f;
    for (auto _ : state) {
        // Half a step a tick: the play step changes every second tick.
        position += 0.25f;
        if (position >= 16.0f)
            position = 0.0f;
        page.pane->onIdle(position);
    }
    state.counters["last step"] = page.pane->lastPlayStep();
    state.counters["shown"] = GOPane::isShownInFrame(page.pane) ? 1 : 0;
}
BENCHMARK(BM_IdleTickWhilePlaying)->Unit(benchmark::kMicrosecond);

} // namespace arppagebench
