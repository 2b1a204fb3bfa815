// The System page's cost on the product's own plug-in (started through its entry
// point by the test host, editor open, in a fresh data folder with the factory
// files): the page built with its eleven controller menus filled from the master's
// controller names, its scale menu and its lists; target under 5 ms. The first page
// pays for the pictures and the preference file (reported apart as cold_build_ms).
#include "../main/EditorBenchSupport.h"
#include "DadudOzuduv.h"
#include "MasterPane.h"
#include "PopupMenu.h"
#include "SystemSettingsPane.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace systempagebench {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_OpenSystemPageWithItsControllerMenus(benchmark::State& state)
{
    editorbench::OpenEditor open;
    DadudOzuduv* master = static_cast<VexoPlugin*>(static_cast<AudioEffectX*>(open.host.effect()->object))->getEngine();
    {
        const Clock::time_point cold = Clock::now();
        GOPane* first = makeProductSystemSettingsPane(open.window, master, 269, 80);
        state.counters["cold_build_ms"] = millisecondsSince(cold);
        first->forget();
    }
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        auto* page = static_cast<SystemSettingsPane*>(makeProductSystemSettingsPane(open.window, master, 269, 80));
        open.window->addSubPane(page);
        worst = std::max(worst, millisecondsSince(start));
        state.PauseTiming();
        // Every controller menu holds its two entries and shows its source.
        for (int j = 0; j < SystemSettingsPane::kControllers; ++j)
            if (page->controllerMenu(j)->countEntries() != 2 || !page->controllerMenu(j)->getFixedLabel())
                std::abort();
        open.window->removeSubPane(page, true);
        page->forget();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 5;
}
BENCHMARK(BM_OpenSystemPageWithItsControllerMenus)->Unit(benchmark::kMicrosecond)->Iterations(50);

} // namespace systempagebench
