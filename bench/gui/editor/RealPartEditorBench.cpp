// The part editor with every real pane the module registers (installPartEditor) over a
// stand-in part engine, with the bundle's pictures:
// - eight part editors built and destroyed: target under 50 ms each, 400 ms for all;
// - opening the editor's part area: a frame, the eight part editors in it and the first
//   part's first page drawn (printed beside it, no target).
#include "../../../tests/master/StandInPart.h"
#include "Frame.h"
#include "PartEditor.h"
#include "PartEditorBenchSupport.h"
#include "ProductPartPane.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace realparteditorbench {

using parteditorbenchsupport::Clock;
using parteditorbenchsupport::millisecondsSince;
using parteditorbenchsupport::Owner;

struct RealParts {
    RealParts()
    {
        parteditorbenchsupport::useBundlePictures(PartEditor::kPageStripId);
        installPartEditor();
        group.enabled = true;
    }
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
    PartEditor* build(int part)
    {
        auto* editor = new ProductPartPane(269, 0, &owner, setup(part));
        if (!editor->isBuilt())
            std::abort();
        return editor;
    }
};

void BM_BuildAndDestroyEightRealPartEditors(benchmark::State& state)
{
    RealParts parts;
    {
        const Clock::time_point cold = Clock::now();
        parts.build(0)->forget();
        state.counters["cold_build_ms"] = millisecondsSince(cold);
    }
    double worstEach = 0.0;
    double worstAll = 0.0;
    for (auto _ : state) {
        const Clock::time_point all = Clock::now();
        PartEditor* editors[8];
        for (int p = 0; p < 8; ++p) {
            const Clock::time_point one = Clock::now();
            editors[p] = parts.build(p);
            worstEach = std::max(worstEach, millisecondsSince(one));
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
BENCHMARK(BM_BuildAndDestroyEightRealPartEditors)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OpenFrameWithEightRealPartsFirstPageDrawn(benchmark::State& state)
{
    RealParts parts;
    parts.build(0)->forget();  // the pictures into the cache
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        auto* frame = new kit::Frame(kit::Rect(0, 0, 1160, 670), nullptr, nullptr);
        PartEditor* editors[8];
        for (int p = 0; p < 8; ++p) {
            editors[p] = parts.build(p);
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

} // namespace realparteditorbench
