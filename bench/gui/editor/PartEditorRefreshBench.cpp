// What a patch load and the idle cycle cost the part editor, over its placeholder
// panes and a part engine with modulation rows:
// - the fan-out of a patch load, all 2974 part parameters through the editor's
//   setParameter: target under 25 ms a part;
// - one periodic refresh without drawing (meters, effects button, live panes):
//   target under 1 ms.
#include "../../../tests/engine/PartEngineUnderTest.h"
#include "BitmapCache.h"
#include "PartEditor.h"
#include "PartEditorBenchSupport.h"
#include "ProductPartPane.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace parteditorrefreshbench {

using parteditorbenchsupport::Clock;
using parteditorbenchsupport::millisecondsSince;
using parteditorbenchsupport::Owner;

struct Editor {
    Editor()
    {
        setResourceBundleIdentifier(BRASTEL_BUNDLE_FOLDER "/Contents/Resources");
        group.enabled = true;
        PartEditorSetup setup;
        setup.firstParameter = 756;
        setup.engine = &engine;
        setup.pageGroup = &group;
        setup.x = 269;
        editor = new ProductPartPane(269, 0, &owner, setup);
        if (!editor->isBuilt())
            std::abort();
        // An effect in layer A's first slot: the refresh has a rack to test.
        engine.setParameter(205, 0, 0, indexToParameterValue(2));
        engine.setParameter(206, 0, 0, 1.0f);
    }
    ~Editor() { editor->forget(); }
    PartEngineUnderTest engine;
    PageGroup group;
    Owner owner;
    PartEditor* editor = nullptr;
};

void BM_PatchLoadFanOut(benchmark::State& state)
{
    Editor e;
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (int p = 0; p < 2974; ++p)
            e.editor->setParameter(756 + p, e.engine.getParameter(p));
        worst = std::max(worst, millisecondsSince(start));
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 25;
}
BENCHMARK(BM_PatchLoadFanOut)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_RefreshWithoutDrawing(benchmark::State& state)
{
    Editor e;
    e.editor->refresh(0, 0);
    double worst = 0.0;
    for (auto _ : state) {
        // Each refresh recomputes the effects button, its dearest step.
        e.editor->setParameter(756 + 206, 1.0f);
        const Clock::time_point start = Clock::now();
        e.editor->refresh(0.5f, 0.5f);
        worst = std::max(worst, millisecondsSince(start));
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 1;
}
BENCHMARK(BM_RefreshWithoutDrawing)->Unit(benchmark::kMicrosecond)->Iterations(500);

} // namespace parteditorrefreshbench
