// The product's editor in this program, over the product's plug-in and master:
// - a full refresh of the window (every master value and all eight parts,
//   updateAll_PC(-1, 1, -1)): target under 50 ms;
// - the first opening of an editor of a fresh plug-in (frame, main window, full
//   refresh): target under 300 ms.
#include "EditorBenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

using editorbench::dataFolder;
using editorbench::editorOf;
using editorbench::productEntry;

void BM_FullRefresh(benchmark::State& state)
{
    dataFolder();
    VstHost host;
    if (!host.start(productEntry))
        std::abort();
    host.startPlaying(44100.0f, 128);
    host.dispatch(kPluginEditorOpen, 0, 0, nullptr);
    Editor* editor = editorOf(host);
    if (!editor || !editor->mainWindow())
        std::abort();
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        editor->updateAll_PC(-1, 1, -1);
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 50;
    host.dispatch(kPluginEditorClose);
}
BENCHMARK(BM_FullRefresh)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FirstOpen(benchmark::State& state)
{
    dataFolder();
    double worst = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<VstHost>();
        if (!host->start(productEntry))
            std::abort();
        host->startPlaying(44100.0f, 128);
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        host->dispatch(kPluginEditorOpen, 0, 0, nullptr);
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        state.PauseTiming();
        host->dispatch(kPluginEditorClose);
        host.reset();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 300;
}
BENCHMARK(BM_FirstOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
