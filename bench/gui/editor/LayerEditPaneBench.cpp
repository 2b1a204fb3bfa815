// The layer edit pane's page switches: the pane over a part engine in a frame of the
// window's size, switched through its seven pages and its five synth pages with the
// frame redrawn after each. Target: under 5 ms a switch. Every page is drawn once
// before the timing, so that its pictures are in the cache.
#include "../../support/BenchPartEngine.h"
#include "Bitmap.h"
#include "BitmapCache.h"
#include "Frame.h"
#include "LayerEditPane.h"
#include "PartPaneFactory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace layereditpanebench {

using Clock = std::chrono::steady_clock;

void useBundlePictures()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    setResourceBundleIdentifier(BRASTEL_BUNDLE_FOLDER "/Contents/Resources");
    if (BitmapCache::getBitmap(LayerEditPane::kLampId)->getWidth() <= 0)
        std::abort();
}

void BM_LayerEditPageSwitchWithRedraw(benchmark::State& state)
{
    useBundlePictures();
    BenchPartEngine engine;
    PageGroup group;
    group.enabled = true;
    GOControlListener owner;
    auto* selector = new PlaceholderPageSwitch(&owner, PartPaneKind::EnvelopeSelector, 6);
    LayerEditSetup setup;
    setup.x = 269;
    setup.owner = &owner;
    setup.layerBase = 756 + 7;
    setup.engine = &engine;
    setup.partBase = 756;
    setup.pageGroup = &group;
    setup.envelopeSelector = selector;
    auto* pane = new LayerEditPane(setup);
    auto* frame = new kit::Frame(kit::Rect(0, 0, 1160, 670), nullptr, nullptr);
    frame->addView(pane);
    // The seven pages, then the synth pages in turn (page 6 with synth page k).
    struct Step {
        int page;
        int synth;
    };
    static const Step kSteps[] = {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1},
                                  {6, 0},  {6, 1},  {6, 2},  {6, 3},  {6, 4}};
    auto apply = [&](const Step& step) {
        pane->showPage(step.page, false);
        if (step.synth >= 0)
            pane->synthPages()->showPage(step.synth, false);
        frame->drawAll();
    };
    for (const Step& step : kSteps)
        apply(step);
    int next = 0;
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        apply(kSteps[next]);
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        next = (next + 1) % int(sizeof kSteps / sizeof kSteps[0]);
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 5;
    frame->removeView(pane, false);
    pane->forget();
    selector->forget();
    frame->forget();
}
BENCHMARK(BM_LayerEditPageSwitchWithRedraw)->Unit(benchmark::kMicrosecond)->Iterations(110);

} // namespace layereditpanebench
