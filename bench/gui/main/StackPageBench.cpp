// The Stack page on the product's plug-in and editor. The idle step of the page with
// 18 notes held through the host on 8 stacked parts: held-note tables taken from
// the master and 18 activity markers placed (target: under 0.2 ms per tick). And a
// refresh of the whole stack of 8 parts with ramps: overlaps fitted, zones
// published and copied, shapes and labels laid out, legend and learned keys
// (target: under 1 ms). And one drag step of a part's right edge among eight
// stacked parts: the record changed on a copy, clamped, its neighbours fitted, the
// stack published, the Live views and the bars and shapes refreshed (target: under
// 1 ms).
#include "DadudOzuduv.h"
#include "EditorBenchSupport.h"
#include "InputMapper.h"
#include "LiveStackPane.h"
#include "PolyLineViews.h"
#include "ProductMasterPane.h"
#include "StackPane.h"
#include "StackZone.h"
#include "TextLabel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

LiveStackPane* stackPageOf(editorbench::OpenEditor& open)
{
    auto* window = dynamic_cast<ProductMasterPane*>(open.window);
    LiveStackPane* live = window ? window->liveStackPane() : nullptr;
    if (!live || !live->stackPane())
        std::abort();
    window->showMainPage(ProductMasterPane::kMultiPage);
    window->showMultiSubPage(ProductMasterPane::kStackSubPage);
    return live;
}

// Eight parts side by side over two bars, each with both ramps.
void stackEightParts(DadudOzuduv* master)
{
    for (int p = 0; p < 8; ++p) {
        StackZone z;
        z.bar = p / 4;
        z.left = 32 * (p % 4);
        z.right = z.left + 32;
        z.leftRamp = 6;
        z.rightRamp = 6;
        master->inputMapper()->setZone(p, z);
    }
}

void sendNote(VstHost& host, int status, int key, int velocity)
{
    VstMidiEvent e;
    std::memset(&e, 0, sizeof e);
    e.type = kVstMidiEventType;
    e.byteSize = sizeof e;
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(key);
    e.midiData[2] = static_cast<char>(velocity);
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&e);
    host.processEvents(&list);
}

void BM_StackActivityMarkersPerTick(benchmark::State& state)
{
    editorbench::OpenEditor open;
    LiveStackPane* live = stackPageOf(open);
    stackEightParts(live->master());
    live->refreshStack();
    for (int k = 0; k < 18; ++k)
        sendNote(open.host, 0x90 | (k % 4), 40 + 3 * k, 20 + 5 * k);
    int visible = 0;
    for (auto _ : state) {
        live->showStackActivity();
        benchmark::ClobberMemory();
    }
    for (int i = 0; i < StackPane::kMarkers; ++i)
        visible += live->stackPane()->activityMarker(i)->isVisible() ? 1 : 0;
    if (visible != 18)
        std::abort();
    state.counters["markers"] = visible;
}
BENCHMARK(BM_StackActivityMarkersPerTick)->Unit(benchmark::kMicrosecond);

void BM_StackRefreshOfEightParts(benchmark::State& state)
{
    editorbench::OpenEditor open;
    LiveStackPane* live = stackPageOf(open);
    stackEightParts(live->master());
    for (int p = 0; p < 8; ++p)
        live->stackPane()->relabelPart(p, "A Part Named At Length", -1.0f, -1.0f);
    for (auto _ : state) {
        live->refreshStack();
        benchmark::ClobberMemory();
    }
    for (int p = 0; p < 8; ++p)
        if (!live->stackPane()->shape(p)->isVisible())
            std::abort();
}
BENCHMARK(BM_StackRefreshOfEightParts)->Unit(benchmark::kMicrosecond);

void BM_StackDragStep(benchmark::State& state)
{
    editorbench::OpenEditor open;
    LiveStackPane* live = stackPageOf(open);
    stackEightParts(live->master());
    live->refreshStack();
    // The second part's right edge (32 + 32 at the press) pushed into the third and back.
    int k = 0;
    for (auto _ : state) {
        live->dragStackPart(1, StackBarView::kRightEdge, (k++ % 8) - 4, 64, 64);
        benchmark::ClobberMemory();
    }
    if (live->stackZone(1).bar != 0 || !live->stackPane()->shape(1)->isVisible())
        std::abort();
}
BENCHMARK(BM_StackDragStep)->Unit(benchmark::kMicrosecond);

} // namespace
