// A full redraw of each page of the main window a musician reaches from the page strip
// and the multi strip (Mixer, Effects, Live, Stack, System, the information page, the
// multi browser's own page reached by the browse button), in
// the product's own editor with the part editor registered as the module registers
// it: the whole window drawn into its image surface at scale 1. Target: 16 ms.
#include "../main/EditorBenchSupport.h"
#include "Frame.h"
#include "ProductMasterPane.h"
#include "ProductPartPane.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace mainwindowpagesbench {

using Clock = std::chrono::steady_clock;

struct PageWay {
    int page;
    int subPage;
};

const PageWay kPages[] = {
    {ProductMasterPane::kMultiPage, ProductMasterPane::kMixerSubPage},
    {ProductMasterPane::kMultiPage, ProductMasterPane::kEffectsSubPage},
    {ProductMasterPane::kMultiPage, ProductMasterPane::kLiveSubPage},
    {ProductMasterPane::kMultiPage, ProductMasterPane::kStackSubPage},
    {ProductMasterPane::kSettingsPage, -1},
    {ProductMasterPane::kInformationPage, -1},
    {ProductMasterPane::kMultiBrowserPage, -1},
};

void BM_MainPageFullRedraw(benchmark::State& state)
{
    installPartEditor();
    editorbench::OpenEditor open;
    auto* window = dynamic_cast<ProductMasterPane*>(open.window);
    if (!window || !open.editor->frame() || !open.editor->setScale(0, 1.0f))
        std::abort();
    const PageWay& way = kPages[state.range(0)];
    window->showMainPage(way.page);
    if (way.subPage >= 0)
        window->showMultiSubPage(way.subPage);
    if (window->shownMainPage() != way.page || (way.subPage >= 0 && window->multiSubPage() != way.subPage))
        std::abort();
    kit::Frame* frame = open.editor->frame();
    frame->idle();
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        frame->drawAll();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 16;
}
// 0 Mixer, 1 Effects, 2 Live, 3 Stack, 4 System, 5 information page, 6 multi browser.
BENCHMARK(BM_MainPageFullRedraw)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace mainwindowpagesbench
