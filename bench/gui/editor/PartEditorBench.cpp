// The part editor's cost, over its placeholder panes (and then over every real pane
// the module registers) and a stand-in part engine, with the bundle's pictures:
// - eight part editors built and destroyed: target under 50 ms each, 400 ms for all;
// - a switch of the part page with the frame redrawn: target under 5 ms.
// The pictures load from the bundle once per process: the first editor pays for
// them (reported apart as cold_build_ms), the timed ones find them in the cache.
#include "../../../tests/master/StandInPart.h"
#include "Bitmap.h"
#include "BitmapCache.h"
#include "Frame.h"
#include "PartEditor.h"
#include "PartEditorBenchSupport.h"
#include "PartPaneFactory.h"
#include "ProductPartPane.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace parteditorbench {

using parteditorbenchsupport::Clock;
using parteditorbenchsupport::millisecondsSince;
using parteditorbenchsupport::Owner;

void usePictures()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    setResourceBundleIdentifier(BRASTEL_BUNDLE_FOLDER "/Contents/Resources");
    if (BitmapCache::getBitmap(PartEditor::kPageStripId)->getWidth() <= 0)
        std::abort();
}

struct Parts {
    StandInPart engines[8];
    PageGroup group;
    Owner owner;
    PartEditorSetup setup(int part)
    {
        PartEditorSetup s;
        s.part = part;
        s.firstParameter = 756 + 2974 * part;
        s.engine = &engines[part];
        s.pageGroup = &group;
        s.x = 269;
        return s;
    }
};

// Builds and destroys eight part editors per iteration, after one cold build.
void timeEightEditors(benchmark::State& state, Parts& parts)
{
    {
        const Clock::time_point cold = Clock::now();
        PartEditor* first = new ProductPartPane(269, 0, &parts.owner, parts.setup(0));
        state.counters["cold_build_ms"] = millisecondsSince(cold);
        first->forget();
    }
    double worstEach = 0.0;
    double worstAll = 0.0;
    for (auto _ : state) {
        const Clock::time_point all = Clock::now();
        PartEditor* editors[8];
        for (int p = 0; p < 8; ++p) {
            const Clock::time_point one = Clock::now();
            editors[p] = new ProductPartPane(269, 0, &parts.owner, parts.setup(p));
            worstEach = std::max(worstEach, millisecondsSince(one));
            if (!editors[p]->isBuilt())
                std::abort();
        }
        for (PartEditor* e : editors)
            e->forget();
        worstAll = std::max(worstAll, millisecondsSince(all));
        if (!parts.group.entries.empty() || !parts.owner.idle.empty())
            std::abort();
    }
    state.counters["worst_build_ms"] = worstEach;
    state.counters["worst_all_ms"] = worstAll;
    state.counters["target_each_ms"] = 50;
    state.counters["target_all_ms"] = 400;
}

void BM_BuildAndDestroyEightPartEditors(benchmark::State& state)
{
    usePictures();
    Parts parts;
    parts.group.enabled = true;
    timeEightEditors(state, parts);
}
BENCHMARK(BM_BuildAndDestroyEightPartEditors)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PageSwitchWithRedraw(benchmark::State& state)
{
    usePictures();
    Parts parts;
    parts.group.enabled = true;
    auto* frame = new kit::Frame(kit::Rect(0, 0, 1160, 670), nullptr, nullptr);
    auto* editor = new ProductPartPane(269, 0, &parts.owner, parts.setup(0));
    frame->addView(editor);
    frame->drawAll();
    static const int kPages[] = {1, 2, 3, 4, 5, 6, 9, 10, 0};
    // Every page drawn once before the timing, so its pictures are loaded.
    for (int page : kPages) {
        editor->showPage(page, false);
        frame->drawAll();
    }
    int next = 0;
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        editor->showPage(kPages[next], false);
        frame->drawAll();
        worst = std::max(worst, millisecondsSince(start));
        next = (next + 1) % int(sizeof kPages / sizeof kPages[0]);
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 5;
    frame->removeView(editor, false);
    editor->forget();
    frame->forget();
}
BENCHMARK(BM_PageSwitchWithRedraw)->Unit(benchmark::kMicrosecond)->Iterations(90);

// The makers the module registers, for the benchmarks after this point; the
// placeholders come back when it goes.
struct RealPanes {
    RealPanes()
    {
        for (int k = 0; k < int(PartPaneKind::Count); ++k)
            previous[k] = registeredPartPaneMaker(PartPaneKind(k));
        installPartEditor();
    }
    ~RealPanes()
    {
        for (int k = 0; k < int(PartPaneKind::Count); ++k)
            registerPartPaneMaker(PartPaneKind(k), previous[k]);
    }
    PartPaneMakerFunction previous[int(PartPaneKind::Count)] = {};
};

// Every real pane of the part editor: the same targets.
void BM_BuildAndDestroyEightRealPartEditors(benchmark::State& state)
{
    usePictures();
    RealPanes real;
    Parts parts;
    parts.group.enabled = true;
    timeEightEditors(state, parts);
}
BENCHMARK(BM_BuildAndDestroyEightRealPartEditors)->Unit(benchmark::kMillisecond)->Iterations(10);

// Opening the editor's part area with every real pane: a frame, the eight part editors
// in it and the first part's first page drawn (printed, no target).
void BM_OpenFrameWithEightRealPartsFirstPageDrawn(benchmark::State& state)
{
    usePictures();
    RealPanes real;
    Parts parts;
    parts.group.enabled = true;
    (new ProductPartPane(269, 0, &parts.owner, parts.setup(0)))->forget();  // the pictures into the cache
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        auto* frame = new kit::Frame(kit::Rect(0, 0, 1160, 670), nullptr, nullptr);
        PartEditor* editors[8];
        for (int p = 0; p < 8; ++p) {
            editors[p] = new ProductPartPane(269, 0, &parts.owner, parts.setup(p));
            frame->addView(editors[p]);
            editors[p]->setVisible(p == 0);
        }
        frame->drawAll();
        worst = std::max(worst, millisecondsSince(start));
        for (PartEditor* e : editors) {
            frame->removeView(e, false);
            e->forget();
        }
        frame->forget();
    }
    state.counters["worst_open_ms"] = worst;
}
BENCHMARK(BM_OpenFrameWithEightRealPartsFirstPageDrawn)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace parteditorbench
