// The parameter context menu of the product's window, over the product's plug-in
// and master:
// - preparing the menu for the master volume carrying nine learns, as each right
//   click does twice (texts, greyed states, modulation, learn descriptions):
//   target under 1 ms;
// - the search of a typed number over the master volume's display (the bisection
//   with its display texts): target under 1 ms.
#include "DadudOzuduv.h"
#include "EditorBenchSupport.h"
#include "MasterPane.h"
#include "MidiLearn.h"
#include "ProductMasterPane.h"
#include "LabelledComposites.h"
#include "SteppersAndContextMenus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace parametermenubench {

using Clock = std::chrono::steady_clock;

constexpr int kMasterVolume = 88;

// The product's window of a fresh plug-in, its editor open, with its menu and engine.
struct OpenWindow : editorbench::OpenEditor {
    OpenWindow()
    {
        if (!window->getContextMenu() || !window->engine())
            std::abort();
    }
};

kit::Control* masterVolumeOf(MasterPane* window)
{
    auto* product = dynamic_cast<ProductMasterPane*>(window);
    if (!product || !product->masterVolume())
        std::abort();
    return product->masterVolume();
}

void BM_PrepareMenuWithNineLearns(benchmark::State& state)
{
    OpenWindow open;
    DadudOzuduv* master = open.window->engine();
    for (int cc = 1; cc <= 9; ++cc)
        master->addLearn(kMasterVolume, kLearnKindController, cc, 0, 0, 0, 0, 0, nullptr, 0, 0);
    ContextMenu* menu = open.window->getContextMenu();
    menu->targetView = masterVolumeOf(open.window);
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        open.window->onMenuPopup(menu, 0);
        open.window->onMenuPopup(menu, 1);
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    menu->targetView = nullptr;
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 1;
}
BENCHMARK(BM_PrepareMenuWithNineLearns)->Unit(benchmark::kMicrosecond);

void BM_FindTypedNumber(benchmark::State& state)
{
    OpenWindow open;
    double worst = 0.0;
    float found = 0.0f;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        found = open.window->findValueFor(kMasterVolume, -7.3f, 0.0f, 1.0f);
        benchmark::DoNotOptimize(found);
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (found > 1.0f)
        state.SkipWithError("the master volume's display was not inverted");
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 1;
}
BENCHMARK(BM_FindTypedNumber)->Unit(benchmark::kMicrosecond);

} // namespace parametermenubench
