// Rebuilding every modulation target menu of one part (both layers' matrices, 48 rows
// each) while the layer's rack, the part rack and the part's aux rack are full of
// effects, whose parameters each menu lists. Target: under 10 ms a part.
#include "../../support/BenchPartEngine.h"
#include "BitmapCache.h"
#include "EffectsRack.h"
#include "LayerModMatrixPane.h"
#include "ModTargetMenu.h"
#include "NestedPopupMenu.h"
#include "ToolkitResources.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace modtargetmenubench {

// Seven-band graphic equaliser: every slot gets the same effect.
constexpr int kFullRackType = 9;
constexpr int kRackSlots = 4;

void BM_RebuildPartTargetMenus(benchmark::State& state)
{
    setResourceBundleIdentifier(BRASTEL_BUNDLE_FOLDER "/Contents/Resources");
    BenchPartEngine engine(0);
    EffectsRack* racks[3] = {engine.layerRack(0), engine.partRack(0), engine.partRack(1)};
    for (EffectsRack* rack : racks)
        for (int s = 0; s < kRackSlots; ++s)
            if (!rack || !rack->setSlotType(s, kFullRackType))
                std::abort();
    GOControlListener owner;
    LayerModMatrixPane* matrix[2];
    for (int l = 0; l < 2; ++l)
        matrix[l] = new LayerModMatrixPane(0, 0, 756, &owner, &engine, l, 0, nullptr, nullptr);
    if (matrix[0]->targetMenu(0)->effectCount() == 0)
        std::abort();
    for (auto _ : state) {
        for (LayerModMatrixPane* m : matrix)
            for (int k = 0; k < LayerModMatrixPane::kRows; ++k)
                m->targetMenu(k)->rebuild();
        benchmark::DoNotOptimize(matrix[1]->targetMenu(47)->menu()->flatCount());
    }
    state.counters["target_ms"] = 10.0;
    state.counters["effect_entries"] = matrix[0]->targetMenu(0)->effectCount();
    for (LayerModMatrixPane* m : matrix)
        m->forget();
}
BENCHMARK(BM_RebuildPartTargetMenus)->Unit(benchmark::kMillisecond);

} // namespace modtargetmenubench
