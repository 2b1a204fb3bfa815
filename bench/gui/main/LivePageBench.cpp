// The Live page after a reorder, on the product's plug-in and editor: one part
// button dropped on another position, then the labels and colours of both views
// rebuilt (shortcut texts from the learn table, highlights, colour sets) as the
// drop does on the main thread. Target: under 2 ms.
#include "EditorBenchSupport.h"
#include "LivePartListView.h"
#include "LiveStackPane.h"
#include "ProductMasterPane.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void BM_LivePageRefreshAfterReorder(benchmark::State& state)
{
    editorbench::OpenEditor open;
    auto* window = dynamic_cast<ProductMasterPane*>(open.window);
    LiveStackPane* live = window ? window->liveStackPane() : nullptr;
    if (!live)
        std::abort();
    window->showMainPage(ProductMasterPane::kMultiPage);
    window->showMultiSubPage(ProductMasterPane::kLiveSubPage);
    LivePartListView* view = live->view(0);
    int from = 6;
    for (auto _ : state) {
        // Each round moves a part and then rebuilds both views, as a drop does.
        const int to = (from + 4) % 8;
        if (!live->dropPartButton(from, view->button(to)))
            std::abort();
        from = to;
        benchmark::ClobberMemory();
    }
    state.counters["drops"] = double(state.iterations());
}
BENCHMARK(BM_LivePageRefreshAfterReorder)->Unit(benchmark::kMicrosecond);

} // namespace
