// A musician's first tour of the window, in the product's own editor: the plug-in
// started by the test host through its entry point with the part editor registered
// as the module registers it, the host playing a held chord, the editor opened, then
// every part chosen in turn and every page of its part editor shown, with the host's
// idle calls running between the clicks as they do while the user moves the mouse.
// Reported: the first open of the editor (target 250 ms) and the longest single call
// on the main thread during the tour, a page switch or one idle call (target 20 ms).
#include "../main/EditorBenchSupport.h"
#include "MasterPane.h"
#include "PartEditorBenchSupport.h"
#include "PartEditorInterface.h"
#include "ProductPartPane.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace partpagesclickthroughbench {

using parteditorbenchsupport::Clock;
using parteditorbenchsupport::millisecondsSince;

constexpr int kBlockFrames = 441;
// Idle calls between two clicks: the editor's timer runs every 10 ms, and a user
// clicks a few times a second at most.
constexpr int kIdleCallsBetweenClicks = 10;

// The main thread's own processor time in milliseconds: what a call costs whatever
// else the machine runs meanwhile.
double threadMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1.0e6;
}

// Wall-clock and processor time of one call.
struct Span {
    Clock::time_point wall = Clock::now();
    double cpu = threadMilliseconds();
    double wallMs() const { return millisecondsSince(wall); }
    double cpuMs() const { return threadMilliseconds() - cpu; }
};

struct Tour {
    double open = 0.0;
    double openCpu = 0.0;
    double longestClick = 0.0;
    double longestClickCpu = 0.0;
    double longestIdle = 0.0;
    double longestIdleCpu = 0.0;
    int idleCalls = 0;
    void click(const Span& span)
    {
        longestClick = std::max(longestClick, span.wallMs());
        longestClickCpu = std::max(longestClickCpu, span.cpuMs());
    }
};

Tour tourOnce()
{
    Tour tour;
    editorbench::dataFolder();
    auto host = std::make_unique<VstHost>();
    if (!host->start(editorbench::productEntry))
        std::abort();
    host->startPlaying(44100.0f, kBlockFrames);
    static float channels[16][kBlockFrames];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = channels[i];
    for (int note : {60, 64, 67})
        host->sendMidi(0x90, note, 100);
    host->processReplacing(nullptr, outputs, kBlockFrames);

    const Span opening;
    host->dispatch(kPluginEditorOpen, 0, 0, nullptr);
    tour.open = opening.wallMs();
    tour.openCpu = opening.cpuMs();
    Editor* editor = editorbench::editorOf(*host);
    MasterPane* window = editor ? editor->mainWindow() : nullptr;
    if (!window)
        std::abort();
    // The idle calls of the host, each timed; audio plays between them (not timed).
    auto idle = [&](int calls) {
        for (int i = 0; i < calls; ++i) {
            host->processReplacing(nullptr, outputs, kBlockFrames);
            const Span span;
            editor->idleUpdate();
            tour.longestIdle = std::max(tour.longestIdle, span.wallMs());
            tour.longestIdleCpu = std::max(tour.longestIdleCpu, span.cpuMs());
            ++tour.idleCalls;
        }
    };
    idle(kIdleCallsBetweenClicks);
    for (int part = 0; part < 8; ++part) {
        const Span showing;
        window->showMainPage(part);
        tour.click(showing);
        idle(kIdleCallsBetweenClicks);
        PartEditorInterface* pane = window->getPartPane(part);
        if (!pane) {
            std::fprintf(stderr, "part %d has no pane after its page showed\n", part + 1);
            std::abort();
        }
        for (int page = 0; page < PartEditorInterface::kPageCount; ++page) {
            const Span switching;
            pane->showPartPage(page);
            tour.click(switching);
            idle(kIdleCallsBetweenClicks);
        }
    }
    host->dispatch(kPluginEditorClose);
    host.reset();
    return tour;
}

void BM_ClickThroughEveryPartPage(benchmark::State& state)
{
    installPartEditor();
    Tour worst;
    for (auto _ : state) {
        const Tour tour = tourOnce();
        worst.open = std::max(worst.open, tour.open);
        worst.openCpu = std::max(worst.openCpu, tour.openCpu);
        worst.longestClick = std::max(worst.longestClick, tour.longestClick);
        worst.longestClickCpu = std::max(worst.longestClickCpu, tour.longestClickCpu);
        worst.longestIdle = std::max(worst.longestIdle, tour.longestIdle);
        worst.longestIdleCpu = std::max(worst.longestIdleCpu, tour.longestIdleCpu);
        worst.idleCalls = tour.idleCalls;
    }
    state.counters["open_ms"] = worst.open;
    state.counters["open_cpu_ms"] = worst.openCpu;
    state.counters["open_target_ms"] = 250;
    state.counters["longest_idle_ms"] = worst.longestIdle;
    state.counters["longest_idle_cpu_ms"] = worst.longestIdleCpu;
    state.counters["longest_click_ms"] = worst.longestClick;
    state.counters["longest_click_cpu_ms"] = worst.longestClickCpu;
    state.counters["longest_target_ms"] = 20;
    state.counters["idle_calls"] = worst.idleCalls;
}
BENCHMARK(BM_ClickThroughEveryPartPage)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace partpagesclickthroughbench
