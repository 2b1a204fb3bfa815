// The custom control pane's rebuild with every control in use: 72 controls of 8
// routings each, spread over the display layers and pages. Target: 20 ms for one
// rebuild on the main thread (the pane rebuilds after every edit of a control).
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "CustomControlRouting.h"

#include "Frame.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

class BenchCustomPart : public CustomControlsEngine {
public:
    BenchCustomPart() : CustomControlsEngine(1, 2974, 2552, 4) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
};

void fillControls(BenchCustomPart& part)
{
    for (int i = 0; i < CustomControlsEngine::kControlCount; ++i) {
        CustomControl c;
        c.kind = 7;
        c.layer = (i * 37) % 144;
        c.page = i % 10;
        c.x = 10 * (i % 12);
        c.y = 50 * (i / 12);
        c.label.assign("Control");
        for (int r = 0; r < 8; ++r)
            c.addRoutingTo(100 + 8 * i + r, 1);
        part.setCustomControl(i, c);
    }
}

CustomControlPaneSetup paneSetup(BenchCustomPart& part)
{
    CustomControlPaneSetup setup;
    setup.engine = &part;
    setup.paneId = 756;
    setup.controlTagBase = 756 + 2552;
    setup.sceneTagBase = 756 + 2625;
    return setup;
}

double countViews(const CustomControlPane& pane)
{
    int n = 0;
    for (int i = 0; i < CustomControlPane::kControlCount; ++i)
        n += pane.controlView(i) != nullptr;
    return double(n);
}

void BM_RebuildSeventyTwoControls(benchmark::State& state)
{
    static BenchCustomPart part;
    fillControls(part);
    CustomControlPane pane(paneSetup(part));
    for (auto _ : state)
        pane.rebuildControls(0);
    state.counters["views"] = countViews(pane);
    state.SetLabel("target 20 ms");
}
BENCHMARK(BM_RebuildSeventyTwoControls)->Unit(benchmark::kMillisecond);

// Every view kind in turn (lines, meters, menus, radio groups, knobs, sliders, text,
// waveform selectors up to their seven slots), without routings: what building the
// views themselves costs. Target: 15 ms for the 72 views.
void fillEveryKind(BenchCustomPart& part)
{
    static const int kinds[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                19, 20, 21, 22, 23, 24, 30, 31, 32, 33, 34};
    for (int i = 0; i < CustomControlsEngine::kControlCount; ++i) {
        CustomControl c;
        c.kind = kinds[i % (sizeof kinds / sizeof kinds[0])];
        c.layer = i % 144;
        c.page = i % 10;
        c.x = 10 * (i % 12);
        c.y = 50 * (i / 12);
        c.width = (i % 3 == 0) ? -1 : 80;
        c.label.assign("Control");
        for (int k = 0; k < 4; ++k)
            c.setChoiceText(k, "Choice");
        part.setCustomControl(i, c);
    }
}

void BM_BuildViewsOfEveryKind(benchmark::State& state)
{
    static BenchCustomPart part;
    CustomControlPane pane(paneSetup(part));
    for (auto _ : state) {
        // The widths written back by the last build are put back first.
        state.PauseTiming();
        fillEveryKind(part);
        state.ResumeTiming();
        pane.rebuildControls(0);
    }
    state.counters["views"] = countViews(pane);
    state.SetLabel("target 15 ms");
}
BENCHMARK(BM_BuildViewsOfEveryKind)->Unit(benchmark::kMillisecond);

// A sound designer's pane in a window with 20 of the 72 controls selected.
CustomControlPane* designPaneWithTwentySelected(BenchCustomPart& part, kit::Frame& frame)
{
    fillControls(part);
    CustomControlPaneSetup setup = paneSetup(part);
    setup.designEnabled = 1;
    auto* pane = new CustomControlPane(setup);
    frame.addView(pane);
    for (int i = 0; i < 20; ++i)
        pane->setSlotSelected(i, true);
    return pane;
}

// One mouse move during a drag of 20 selected controls: each is read, moved, written
// back and its views shifted. Target: 2 ms.
void BM_DragMoveTwentySelected(benchmark::State& state)
{
    static BenchCustomPart part;
    kit::Frame frame(kit::Rect(0, 0, 1200, 900), nullptr, nullptr);
    CustomControlPane* pane = designPaneWithTwentySelected(part, frame);
    const kit::Rect r = pane->controlView(0)->getViewSize();
    const kit::Point press(r.left + 2, r.top + 2);
    pane->onControlMouseDown(press, kit::kLButton | kit::kAlt, pane->controlView(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(CustomControlPane::kDragDelayMs + 5));
    int step = 0;
    for (auto _ : state) {
        step = step ? 0 : 1;
        pane->onControlMouseMoved(kit::Point(press.x + step, press.y + step));
    }
    pane->onControlMouseUp();
    state.SetLabel("target 2 ms");
}
BENCHMARK(BM_DragMoveTwentySelected)->Unit(benchmark::kMillisecond);

// One Option-arrow nudge of 20 selected controls with the rebuild it ends with.
// Target: 20 ms.
void BM_NudgeTwentySelected(benchmark::State& state)
{
    static BenchCustomPart part;
    kit::Frame frame(kit::Rect(0, 0, 1200, 900), nullptr, nullptr);
    CustomControlPane* pane = designPaneWithTwentySelected(part, frame);
    kit::KeyCode key;
    key.modifiers = kit::kAlt;
    int step = 0;
    for (auto _ : state) {
        key.virtualKey = (step++ & 1) ? kit::kKeyLeft : kit::kKeyRight;
        if (pane->nudgeSelected(key) != 1)
            state.SkipWithError("the nudge was not taken");
    }
    state.counters["undo records"] = double(pane->moveUndoDepth());
    state.SetLabel("target 20 ms");
}
BENCHMARK(BM_NudgeTwentySelected)->Unit(benchmark::kMillisecond);

// One parameter change from the engine reaching the pane, over 72 controls of 8
// routings each: a targeted parameter, moving the one control that shows it, and a
// parameter no control shows. Target: 50 us per call.
void BM_SetParameterSeventyTwoByEight(benchmark::State& state)
{
    static BenchCustomPart part;
    fillControls(part);
    CustomControlPane pane(paneSetup(part));
    const std::int32_t targeted = 756 + 100 + 8 * 40 + 3;
    const std::int32_t untargeted = 756 + 20;
    float value = 0.0f;
    for (auto _ : state) {
        value = value > 0.5f ? 0.25f : 0.75f;
        pane.setParameter(targeted, value);
        pane.setParameter(untargeted, value);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.SetLabel("target 50 us per call (two calls per iteration)");
}
BENCHMARK(BM_SetParameterSeventyTwoByEight)->Unit(benchmark::kMicrosecond);

} // namespace
