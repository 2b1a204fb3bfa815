// The product's main window in this program, over the product's plug-in and master:
// - a full repaint of the window into its image surface, at scale 1 (target under
//   30 ms) and at scale 2;
// - a switch from part 1's page to the multi page and back, each switch with the
//   repaint it causes: target under 5 ms.
#include "EditorBenchSupport.h"
#include "Frame.h"
#include "MainDisplay.h"
#include "ProductMasterPane.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace mainwindowbench {

using Clock = std::chrono::steady_clock;

int tallDisplay() { return 4000; }

// The product's window of a fresh plug-in, its editor open, on a display tall enough
// for the window at scale 2.
struct OpenWindow : editorbench::OpenEditor {
    OpenWindow() : OpenEditor(prepare())
    {
        window = dynamic_cast<ProductMasterPane*>(OpenEditor::window);
        if (!editor->frame() || !window)
            std::abort();
    }
    static int prepare()
    {
        kit::setMainDisplayHeightProvider(tallDisplay);
        return 128;
    }
    ProductMasterPane* window = nullptr;
};

void BM_FullRepaint(benchmark::State& state)
{
    OpenWindow w;
    const float scale = float(state.range(0));
    if (!w.editor->setScale(0, scale))
        std::abort();
    w.window->showMainPage(0);
    kit::Frame* frame = w.editor->frame();
    frame->idle();
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        frame->drawAll();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = scale == 1.0f ? 30 : 0;
    w.editor->setScale(0, 1.0f);
}
BENCHMARK(BM_FullRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_PartToMultiAndBack(benchmark::State& state)
{
    OpenWindow w;
    w.editor->setScale(0, 1.0f);
    w.window->showMainPage(0);
    kit::Frame* frame = w.editor->frame();
    frame->idle();
    double worst = 0.0;
    for (auto _ : state) {
        for (int page : {int(ProductMasterPane::kMultiPage), 0}) {
            const Clock::time_point start = Clock::now();
            w.window->showMainPage(page);
            frame->idle();
            worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        if (w.window->shownMainPage() != 0)
            std::abort();
    }
    state.counters["worst_switch_ms"] = worst;
    state.counters["target_ms"] = 5;
}
BENCHMARK(BM_PartToMultiAndBack)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace mainwindowbench
