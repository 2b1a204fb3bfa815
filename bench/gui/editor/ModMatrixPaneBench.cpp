// Selecting a routing on a layer's large modulation page: the pane where the part
// editor places it (the window's corner, in place of the patch browser) over a part
// engine in a frame of the window's size, five rows routed from sources of every kind of page
// (an LFO, a modulation envelope, a bias, velocity without a page, the bipolar
// constant), each selection choosing the source page and picture and re-tagging the
// sliders, with the frame redrawn after it. Target: under 2 ms a selection. Every
// selection is made and drawn once before the timing, so that the pictures are in
// the cache.
#include "../../support/BenchPartEngine.h"
#include "Bitmap.h"
#include "BitmapCache.h"
#include "Frame.h"
#include "ImageControl.h"
#include "ModMatrixPane.h"
#include "ModSourceTable.h"
#include "PagePanes.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace modmatrixpanebench {

using Clock = std::chrono::steady_clock;

void BM_ModMatrixSelectRoutingWithRedraw(benchmark::State& state)
{
    setResourceBundleIdentifier(BRASTEL_BUNDLE_FOLDER "/Contents/Resources");
    if (BitmapCache::getBitmap(ModMatrixPane::kBackgroundId)->getWidth() <= 0)
        std::abort();
    BenchPartEngine engine;
    const char* const sources[] = {"LFO3", "ModEnv2", "Bias8", "Velo", "ConstantBi"};
    const int rows = int(sizeof sources / sizeof sources[0]);
    const int target = engine.modulationTable().findEntryByName("A tune", 0) + 1;
    for (int r = 0; r < rows; ++r) {
        const int p = engine.parameterOfModRow(r);
        const int source = engine.modulationTable().findModulatorByName(sources[r]) + 1;
        if (source <= 0 || target <= 0)
            std::abort();
        engine.setParameter(p, 0, 0, indexToParameterValue(source));
        engine.setParameter(p + 1, 0, 0, indexToParameterValue(target));
    }
    GOControlListener owner;
    auto* pane = new ModMatrixPane(0, 0, 756, &owner, nullptr, &engine, 0, 0);
    auto* frame = new kit::Frame(kit::Rect(0, 0, 1160, 670), nullptr, nullptr);
    frame->addView(pane);
    auto select = [&](int r) {
        pane->selectRouting(engine.parameterOfModRow(r));
        frame->drawAll();
    };
    for (int r = 0; r < rows; ++r)
        select(r);
    if (pane->sourcePages()->getCurrentPage() != 0 || !pane->sourceIcon()->isVisible())
        std::abort();
    int next = 0;
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        select(next);
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        next = (next + 1) % rows;
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 2;
    frame->removeView(pane, false);
    pane->forget();
    frame->forget();
}
BENCHMARK(BM_ModMatrixSelectRoutingWithRedraw)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace modmatrixpanebench
