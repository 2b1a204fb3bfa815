// Right clicks answered by the editor frame over an editor-sized frame of 300
// parameter controls, each with a context menu of four entries to which the common
// menu's 24 learn and automation entries are appended for the showing and removed
// again (the popup itself is answered at once, as a headless frame's is). Target: under
// 0.1 ms a click. Also the waveform selector's curve of 256 points drawn anti-aliased
// (target: under 0.5 ms a drawing) and a selector's arrow stepping through 128 entries
// with separators (target: under 5 us a step).
#include "DrawContext.h"
#include "EditorFrame.h"
#include "FrameDriver.h"
#include "MenuSelectors.h"
#include "PopupMenu.h"
#include "RightClickMenus.h"
#include "SimpleString.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace rightclickbench {

// 20 columns by 15 rows give the 300 controls. The click benchmark derives its positions from
// these two figures and the 50 by 40 cell size, so layout and clicks must change together.
constexpr int kColumns = 20;
constexpr int kRows = 15;

StringList numbered(const char* stem, int n)
{
    StringList out;
    char text[48];
    for (int i = 0; i < n; ++i) {
        std::snprintf(text, sizeof text, "%s %d", stem, i);
        out.addCString(text);
    }
    return out;
}

struct ParameterControl : kit::Control {
    explicit ParameterControl(const kit::Rect& r, std::int32_t tag) : Control(r, nullptr, tag) {}
};

// Counts the calls that reach the common menu's owner; the total ends up in the owner_calls
// counter, summed over the iterations of a run rather than per click.
struct Learn : PopupMenuOwner {
    void menuMouseDown(PopupMenu*, std::int32_t, std::int32_t, const kit::Point&) override { ++told; }
    long told = 0;
};

// Members are initialised in the order they are declared, so frame has to stay above driver, which
// is built from it.
struct ClickFrame {
    ClickFrame() : frame(new EditorFrame(kit::Rect(0, 0, kColumns * 50, kRows * 40), nullptr, nullptr)), driver(frame)
    {
        common = new ContextMenu(&handler, numbered("Learn", 24));
        common->setOwnerData(&learn);
        frame->setCommonMenu(common);
        frame->setRightClickHook(&menus);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                // The tag equals the control's position in own and the cell number used for
                // clicking: row 1, column 17 is 37. The 46 by 36 size leaves a gap of 4 between
                // neighbours.
                auto* control = new ParameterControl(kit::Rect::ofSize(c * 50, r * 40, 46, 36), r * kColumns + c);
                auto* menu = new ContextMenu(&handler, numbered("Own", 4));
                setContextMenu(menu, control);
                own.push_back(menu);
                frame->addView(control);
            }
    }
    ~ClickFrame()
    {
        // The frame goes first, while the menus given to it and its controls are still held here;
        // the menus are released after it.
        frame->forget();
        for (ContextMenu* m : own)
            m->forget();
        common->forget();
    }
    GOControlListener handler;
    Learn learn;
    RightClickMenus menus;
    ContextMenu* common;
    std::vector<ContextMenu*> own;
    EditorFrame* frame;
    kit::FrameDriver driver;
};

void BM_RightClickOnAParameterControl(benchmark::State& state)
{
    ClickFrame f;
    int i = 0;
    for (auto _ : state) {
        // 37 shares no factor with 300, so the clicks visit every control once before repeating,
        // jumping about the grid: 0, 37, 74 and so on.
        const int cell = (i++ * 37) % (kColumns * kRows);
        // The offsets 20 and 15 land inside the control, not in the gap. Cell 37 gives x 870 and y
        // 55, within 850 to 896 and 40 to 76.
        const double x = (cell % kColumns) * 50 + 20;
        const double y = (cell / kColumns) * 40 + 15;
        benchmark::DoNotOptimize(f.driver.mouseDown(x, y, kit::kRButton));
    }
    // Cell 0 is the first one clicked, so its menu has been through a showing by now and must be
    // back to its own four entries.
    if (f.own[0]->getNbEntries() != 4)
        state.SkipWithError("appended entries stayed");
    state.counters["owner_calls"] = double(f.learn.told);
}
BENCHMARK(BM_RightClickOnAParameterControl)->Unit(benchmark::kMicrosecond);

struct Sine : WaveformSource {
    void refillSamples(WaveformBundleSelector* selector) override
    {
        // The phase moves by the same 0.05 that separates two samples, so each refill shifts the
        // curve by one sample. 256 samples span 12.8 radians, about two periods.
        phase += 0.05;
        for (std::size_t i = 0; i < selector->samples.size(); ++i)
            selector->samples[i] = float(std::sin(phase + 0.05 * double(i)) * 0.7);
    }
    double phase = 0;
};

void BM_WaveformSelectorDrawsItsCurve(benchmark::State& state)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/brastel-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    GOControlListener listener;
    Sine source;
    WaveformBundleSelector selector(0, 0, &listener, nullptr, SimpleString(folder), 0.8f, 1.0f, 5, 256, 4, 120,
                                    nullptr, &source, nullptr, kit::Color(250, 224, 135), kit::Color(20, 20, 20), 0, 1);
    kit::DrawContext context(264, 120);
    for (auto _ : state) {
        selector.draw(&context);
        benchmark::DoNotOptimize(context.pixelData());
    }
    // Removes the folder only if it is empty.
    std::remove(folder);
}
BENCHMARK(BM_WaveformSelectorDrawsItsCurve)->Unit(benchmark::kMicrosecond);

void BM_SelectorArrowStepsThroughEntries(benchmark::State& state)
{
    GOControlListener listener;
    SelectorLook look;
    MenuSelector selector(0, 0, &listener, 3, look);
    char text[32];
    for (int i = 0; i < 128; ++i) {
        // Every sixteenth entry, from 15 to 127, is a "-", eight in all; that format ignores the
        // extra argument.
        std::snprintf(text, sizeof text, i % 16 == 15 ? "-" : "Wave %d", i);
        selector.getMenu()->addEntry(text);
    }
    kit::Control* lower = selector.getStepper()->lowerMarker();
    for (auto _ : state) {
        // Calling the handler directly with the lower marker keeps mouse dispatch out of the
        // measured time.
        selector.onChildChange(nullptr, lower);
        benchmark::DoNotOptimize(selector.getValue());
    }
}
// With no unit set, times are reported in nanoseconds, so the target reads as 5000.
BENCHMARK(BM_SelectorArrowStepsThroughEntries);

} // namespace rightclickbench
