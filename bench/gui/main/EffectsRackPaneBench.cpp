// The effects-rack pane on the product's plug-in and editor, on the main thread:
// building a pane with its 240 empty slot pages (target under 20 ms), building one
// slot page of a fifteen-parameter type with its mix slider, two panels and word
// labels (under 5 ms), and one meter pass over the master's five racks with an
// effect in every slot (under 0.3 ms).
#include "DadudOzuduv.h"
#include "EditorBenchSupport.h"
#include "EffectsRack.h"
#include "EffectsRackPane.h"
#include "MasterPane.h"
#include "SimpleString.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kRackFirst[5] = {413, 482, 550, 618, 686};

EffectsRackPane* makePane(MasterPane* window, DadudOzuduv* master, int r)
{
    return new EffectsRackPane(0, 0, window, kRackFirst[r], master, nullptr, nullptr, 4, 0, true,
                               SimpleString(editorbench::dataFolder()), -1, &master->rack(r));
}

void BM_RackPaneConstruction(benchmark::State& state)
{
    editorbench::OpenEditor open;
    auto* master = static_cast<DadudOzuduv*>(open.window->engine());
    for (auto _ : state) {
        EffectsRackPane* pane = makePane(open.window, master, 0);
        benchmark::DoNotOptimize(pane);
        state.PauseTiming();
        pane->forget();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RackPaneConstruction)->Unit(benchmark::kMillisecond);

void BM_BuildSlotPage(benchmark::State& state)
{
    editorbench::OpenEditor open;
    auto* master = static_cast<DadudOzuduv*>(open.window->engine());
    // ZED-Urid: fifteen parameters, P0 kept on load.
    const int type = 32;
    EffectsRackPane* pane = nullptr;
    int slot = 4;
    for (auto _ : state) {
        if (slot == 4) {
            state.PauseTiming();
            if (pane)
                pane->forget();
            pane = makePane(open.window, master, 0);
            slot = 0;
            state.ResumeTiming();
        }
        pane->buildSlotPage(slot++, type);
    }
    if (pane)
        pane->forget();
}
BENCHMARK(BM_BuildSlotPage)->Unit(benchmark::kMicrosecond);

void BM_UpdateMetersFiveRacks(benchmark::State& state)
{
    editorbench::OpenEditor open;
    auto* master = static_cast<DadudOzuduv*>(open.window->engine());
    std::vector<EffectsRackPane*> panes;
    for (int r = 0; r < 5; ++r) {
        EffectsRackPane* pane = makePane(open.window, master, r);
        for (int s = 0; s < 4; ++s) {
            const std::int32_t index = kRackFirst[r] + 17 * s;
            master->setParameter(index, 0, 0, indexToParameterValue(24));
            pane->setParameter(index, master->getParameter(index));
        }
        panes.push_back(pane);
    }
    for (auto _ : state)
        for (EffectsRackPane* pane : panes)
            pane->updateMeters();
    for (EffectsRackPane* pane : panes)
        pane->forget();
}
BENCHMARK(BM_UpdateMetersFiveRacks)->Unit(benchmark::kMicrosecond);

} // namespace
