// Part 1's pages in the product's own editor, with the part editor registered as the
// module registers it:
// - the part pane's first show: a fresh editor, part 1's page chosen and the one idle
//   call of the host that follows it (the pane shown and the window drawn). Target: 50 ms;
// - a full redraw of each page of the part and of its layers: the whole window drawn
//   into its image surface at scale 1. Target: 16 ms.
#include "../main/EditorBenchSupport.h"
#include "Frame.h"
#include "LayerEditPane.h"
#include "PartEditor.h"
#include "PluginEditorBase.h"
#include "ProductMasterPane.h"
#include "ProductPartPane.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace partpagesbench {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_PartPaneFirstShow(benchmark::State& state)
{
    installPartEditor();
    double worst = 0.0;
    for (auto _ : state) {
        editorbench::OpenEditor open;
        auto* window = dynamic_cast<ProductMasterPane*>(open.window);
        if (!window || !open.editor->frame() || !open.editor->setScale(0, 1.0f))
            std::abort();
        window->showMainPage(ProductMasterPane::kMultiPage);
        open.editor->frame()->idle();
        // The idle call comes when the editor's timer is due, as a host's does.
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * PluginEditorBase::kIdleIntervalMs + 2));
        const Clock::time_point start = Clock::now();
        window->showMainPage(0);
        open.host.dispatch(kPluginEditorIdle);
        // What that call left undrawn is drawn within the measure too.
        open.editor->frame()->idle();
        const double ms = millisecondsSince(start);
        auto* part = dynamic_cast<PartEditor*>(window->getPartPane(0));
        if (!part || !part->isVisible())
            std::abort();
        state.SetIterationTime(ms / 1000.0);
        worst = std::max(worst, ms);
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 50;
}
BENCHMARK(BM_PartPaneFirstShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

struct PartPage {
    int page;
    int layerTab;  // the layer's own page, or -1
    int synthPage; // the layer's synth page, or -1
};

const PartPage kPages[] = {
    {PartEditor::kCustomPage, -1, -1},
    {PartEditor::kMainPage, -1, -1},
    {PartEditor::kVelocityPage, -1, -1},
    {PartEditor::kLayerAPage, LayerEditPane::kEdit, -1},
    {PartEditor::kLayerAPage, LayerEditPane::kEnv, -1},
    {PartEditor::kLayerAPage, LayerEditPane::kFilter, -1},
    {PartEditor::kLayerAPage, LayerEditPane::kModMatrix, -1},
    {PartEditor::kLayerAPage, LayerEditPane::kSynth, LayerEditPane::kMainPage},
    {PartEditor::kLayerAPage, LayerEditPane::kSynth, LayerEditPane::kHarmonicsPage},
    {PartEditor::kLayerBPage, LayerEditPane::kEdit, -1},
    {PartEditor::kEffectsPage, -1, -1},
    {PartEditor::kArpPage, -1, -1},
};

void BM_PartPageFullRedraw(benchmark::State& state)
{
    installPartEditor();
    editorbench::OpenEditor open;
    auto* window = dynamic_cast<ProductMasterPane*>(open.window);
    if (!window || !open.editor->frame() || !open.editor->setScale(0, 1.0f))
        std::abort();
    window->showMainPage(0);
    open.host.dispatch(kPluginEditorIdle);
    auto* part = dynamic_cast<PartEditor*>(window->getPartPane(0));
    if (!part)
        std::abort();
    const PartPage& way = kPages[state.range(0)];
    part->showPage(way.page, false);
    if (way.layerTab >= 0) {
        const int layer = way.page - PartEditor::kLayerAPage;
        part->showLayerTab(layer, way.layerTab);
        if (way.synthPage >= 0)
            part->layerEditPane(layer)->modePageSwitch()->showPage(way.synthPage, false);
        if (part->layerTab(layer) != way.layerTab)
            std::abort();
    }
    if (part->getCurrentPage() != way.page)
        std::abort();
    kit::Frame* frame = open.editor->frame();
    frame->idle();
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        frame->drawAll();
        worst = std::max(worst, millisecondsSince(start));
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 16;
}
// 0 Custom, 1 Main, 2 Vel, 3-8 layer A's Edit, Env, Filter, Mod Matrix, synth MAIN and
// HARM, 9 layer B's Edit, 10 Effects, 11 Arp.
BENCHMARK(BM_PartPageFullRedraw)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace partpagesbench
