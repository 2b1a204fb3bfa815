// Rebuilding every modulation target menu of one part (both layers' matrices, 48 rows
// each) while the layer's rack, the part rack and the part's aux rack are full of
// effects, whose parameters each menu lists: with the same effects as at the last
// rebuild, and right after one slot changed its effect (the effects' entries made
// again). Target: under 10 ms a part.
#include "../../support/BenchPartEngine.h"
#include "BitmapCache.h"
#include "EffectsRack.h"
#include "LayerModMatrixPane.h"
#include "ModTargetMenu.h"
#include "NestedPopupMenu.h"
#include "ProductEffectUnits.h"
#include "ToolkitResources.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace modtargetmenubench {

// Seven-band graphic equaliser: every slot gets the same effect.
constexpr int kFullRackType = 9;
constexpr int kRackSlots = 4;

// Two matrices over one engine whose three racks are full.
struct FullPart {
    FullPart()
    {
        setResourceBundleIdentifier(BRASTEL_BUNDLE_FOLDER "/Contents/Resources");
        registerProductEffectUnits();
        EffectsRack* racks[3] = {engine.layerRack(0), engine.partRack(0), engine.partRack(1)};
        for (EffectsRack* rack : racks)
            for (int s = 0; s < kRackSlots; ++s)
                if (!rack || !rack->setSlotType(s, kFullRackType)) {
                    std::fprintf(stderr, "no effect in a rack slot\n");
                    std::abort();
                }
        for (int l = 0; l < 2; ++l)
            matrix[l] = new LayerModMatrixPane(0, 0, 756, &owner, &engine, l, 0, nullptr, nullptr);
        if (matrix[0]->targetMenu(0)->effectCount() == 0) {
            std::fprintf(stderr, "the menus list no effect parameter\n");
            std::abort();
        }
    }
    ~FullPart()
    {
        for (LayerModMatrixPane* m : matrix)
            m->forget();
    }
    void rebuildAll()
    {
        for (LayerModMatrixPane* m : matrix)
            for (int k = 0; k < LayerModMatrixPane::kRows; ++k)
                m->targetMenu(k)->rebuild();
        benchmark::DoNotOptimize(matrix[1]->targetMenu(47)->menu()->flatCount());
    }
    BenchPartEngine engine{0};
    GOControlListener owner;
    LayerModMatrixPane* matrix[2] = {};
};

void BM_RebuildPartTargetMenus(benchmark::State& state)
{
    FullPart part;
    for (auto _ : state)
        part.rebuildAll();
    state.counters["target_ms"] = 10.0;
    state.counters["effect_entries"] = part.matrix[0]->targetMenu(0)->effectCount();
}
BENCHMARK(BM_RebuildPartTargetMenus)->Unit(benchmark::kMillisecond);

void BM_RebuildPartTargetMenusAfterEffectChange(benchmark::State& state)
{
    FullPart part;
    // The aux rack's last slot takes turns between the equaliser and no effect.
    EffectsRack* aux = part.engine.partRack(1);
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        aux->setSlotType(kRackSlots - 1, (++turn & 1) ? 0 : kFullRackType);
        state.ResumeTiming();
        part.rebuildAll();
    }
    state.counters["target_ms"] = 10.0;
}
BENCHMARK(BM_RebuildPartTargetMenusAfterEffectChange)->Unit(benchmark::kMillisecond);

} // namespace modtargetmenubench
