// One tick of the main window's idle cycle in the product's own editor, set up as
// a musician's full window: the plug-in started by the test host through its entry
// point with the part editor registered as the module registers it, all eight part
// panes built, the multi page's "Effects" sub-page on screen with an effect in every
// slot of the master's five racks, and the host rendering a held chord between ticks.
// No redraw is timed (the frame is not drawn): target under 1 ms on average.
#include "../main/EditorBenchSupport.h"
#include "AuxMasterEffectsPane.h"
#include "DadudOzuduv.h"
#include "EffectsRackPane.h"
#include "PartEditorInterface.h"
#include "ProductMasterPane.h"
#include "ProductPartPane.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace mainwindowidlebench {

constexpr int kFlangerType = 24;
constexpr int kBlockFrames = 441;

// The window as the benchmark times it; ends the program when the set-up is not
// what it claims, as a timing of less would mean nothing.
void buildFullWindow(editorbench::OpenEditor& open, ProductMasterPane* window)
{
    auto* master = static_cast<DadudOzuduv*>(window->engine());
    for (int part = 0; part < 8; ++part) {
        window->ensurePartPane(part);
        if (!window->getPartPane(part)) {
            std::fprintf(stderr, "part pane %d was not built\n", part + 1);
            std::abort();
        }
    }
    const std::int32_t c = AuxMasterEffectsPane::tagBase(master);
    for (int page = 0; page < EffectsPageFace::kRackPages; ++page)
        for (int slot = 0; slot < 4; ++slot)
            master->setParameterAndNotifyHooks(AuxMasterEffectsPane::firstTagOfPage(c, page) +
                                                   slot * EffectsRackPane::kParametersPerSlot,
                                               0, 0, indexToParameterValue(kFlangerType));
    // The racks' panes follow the engine, as at a patch load.
    open.editor->updateAll_PC(-1, 1, -1);
    window->showMainPage(ProductMasterPane::kMultiPage);
    window->showMultiSubPage(ProductMasterPane::kEffectsSubPage);
    auto* effects = dynamic_cast<AuxMasterEffectsPane*>(window->effectsPage());
    if (!effects || window->multiSubPage() != ProductMasterPane::kEffectsSubPage) {
        std::fprintf(stderr, "the Effects sub-page is not on screen\n");
        std::abort();
    }
    for (int page = 0; page < EffectsPageFace::kRackPages; ++page) {
        EffectsRackPane* rack = effects->rackPage(page);
        if (!rack || rack->kindMenu(0)->currentType() != kFlangerType) {
            std::fprintf(stderr, "rack page %d does not show its effects\n", page);
            std::abort();
        }
    }
}

void BM_IdleTickFullWindow(benchmark::State& state)
{
    installPartEditor();
    editorbench::OpenEditor open(kBlockFrames);
    auto* window = dynamic_cast<ProductMasterPane*>(open.window);
    if (!window)
        std::abort();
    buildFullWindow(open, window);
    // The rack shown: an aux rack, or the master rack.
    window->effectsPage()->showPage(int(state.range(0)), false);

    static float channels[16][kBlockFrames];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = channels[i];
    for (int note : {60, 64, 67})
        open.host.sendMidi(0x90, note, 100);
    double total = 0.0;
    std::int64_t ticks = 0;
    for (auto _ : state) {
        // 10 ms of audio between ticks, as a host plays while the window is open.
        state.PauseTiming();
        open.host.processReplacing(nullptr, outputs, kBlockFrames);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(window->idle());
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++ticks;
    }
    if (window->lastMasterLevel(0) <= 0.0f && window->lastMasterLevel(1) <= 0.0f)
        state.SkipWithError("the held chord never reached the master's meters");
    state.counters["mean_ms"] = ticks ? total / double(ticks) : 0.0;
    state.counters["target_ms"] = 1;
}
// Aux rack 1 shown, and the master rack shown.
BENCHMARK(BM_IdleTickFullWindow)
    ->Arg(0)
    ->Arg(EffectsPageFace::kMasterRackPage)
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

} // namespace mainwindowidlebench
