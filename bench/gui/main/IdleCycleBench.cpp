// The main window's idle cycle on the product's plug-in and editor, without
// drawing: one tick (meters of the shown part and the master, activity marks,
// notices, memory text, idle clients and the memory job in their periods) while
// the host renders a held note between ticks: target under 1 ms on average.
#include "EditorBenchSupport.h"
#include "MasterPane.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void noteOn(VstHost& host, int note)
{
    host.sendMidi(0x90, note, 100);
}

void BM_IdleTick(benchmark::State& state)
{
    editorbench::OpenEditor open(441);
    VstHost& host = open.host;
    MasterPane* window = open.window;
    window->showMainPage(int(state.range(0)));
    static float channels[16][441];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = channels[i];
    noteOn(host, 60);
    noteOn(host, 64);
    double total = 0.0;
    std::int64_t ticks = 0;
    for (auto _ : state) {
        // 10 ms of audio between ticks, as a host plays while the window is open.
        state.PauseTiming();
        host.processReplacing(nullptr, outputs, 441);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(window->idle());
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++ticks;
    }
    state.counters["mean_ms"] = ticks ? total / double(ticks) : 0.0;
    state.counters["target_ms"] = 1;
}
// Part 1's page, and the multi page (part 8's meters).
BENCHMARK(BM_IdleTick)->Arg(0)->Arg(8)->Iterations(3000)->Unit(benchmark::kMicrosecond);

} // namespace
