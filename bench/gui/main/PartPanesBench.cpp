// Switching the product window between its parts, over the product's plug-in
// and master:
// - the first show of a part (its pane built and refreshed): target under 100 ms;
// - a later switch to a part whose pane exists: target under 5 ms;
// - updatePartControls of one part (all 2974 values): target under 5 ms.
#include "EditorBenchSupport.h"
#include "MasterPane.h"
#include "PartEditorInterface.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace partpanesbench {

using Clock = std::chrono::steady_clock;

using editorbench::OpenEditor;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_FirstShowOfAPart(benchmark::State& state)
{
    std::unique_ptr<OpenEditor> open;
    int part = 8;
    double worst = 0.0;
    for (auto _ : state) {
        if (part == 8) {
            // Every part of this editor has its pane: a fresh plug-in for the next ones.
            state.PauseTiming();
            open.reset();
            open.reset(new OpenEditor);
            part = 1;
            state.ResumeTiming();
        }
        const Clock::time_point start = Clock::now();
        open->window->showMainPage(part);
        open->window->updatePartControls(part, 1, Editor::kParametersPerPart);
        worst = std::max(worst, millisecondsSince(start));
        if (!open->window->getPartPane(part))
            std::abort();
        ++part;
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_FirstShowOfAPart)->Unit(benchmark::kMillisecond)->Iterations(14);

void BM_LaterSwitch(benchmark::State& state)
{
    OpenEditor open;
    for (int part = 0; part < 8; ++part)
        open.window->showMainPage(part);
    int part = 0;
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        open.window->showMainPage(part);
        worst = std::max(worst, millisecondsSince(start));
        part = (part + 3) % 8;
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 5;
}
BENCHMARK(BM_LaterSwitch)->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_UpdatePartControls(benchmark::State& state)
{
    OpenEditor open;
    open.window->showMainPage(2);
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        open.window->updatePartControls(2, 1, Editor::kParametersPerPart);
        worst = std::max(worst, millisecondsSince(start));
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 5;
}
BENCHMARK(BM_UpdatePartControls)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace partpanesbench
