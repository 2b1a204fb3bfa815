// Opening a layer's synth page: the layer edit pane with its source pane and its MAIN,
// FM and RING pages over a part engine, in a frame of the window's size, goes from its
// Edit page to the MAIN page after the oscillator's waveform changed; the pane's idle
// fetches the new outline from the engine and the frame is redrawn. Target: under
// 3 ms an opening. Every page is drawn once before the timing, so that its pictures
// are in the cache.
#include "../../support/BenchPartEngine.h"
#include "Bitmap.h"
#include "BitmapCache.h"
#include "Frame.h"
#include "LayerEditPane.h"
#include "OscillatorPages.h"
#include "PartPaneFactory.h"
#include "ValueConversions.h"
#include "WaveformPane.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace oscillatorpagebench {

using Clock = std::chrono::steady_clock;

void BM_OpenSynthPageWithItsOutline(benchmark::State& state)
{
    setResourceBundleIdentifier(BRASTEL_BUNDLE_FOLDER "/Contents/Resources");
    if (BitmapCache::getBitmap(oscpages::kMainSourceBackground)->getWidth() <= 0)
        std::abort();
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
    PartPaneRequest request;
    makeOscillatorPages(setup, request);
    auto* pane = new LayerEditPane(setup);
    auto* frame = new kit::Frame(kit::Rect(0, 0, 1160, 670), nullptr, nullptr);
    frame->addView(pane);
    auto* main = dynamic_cast<MainOscPage*>(pane->sectionPage(LayerSubPage::kMain));
    if (!main)
        std::abort();
    // Saw-square, triangle and sine in turn: each opening draws a new outline.
    const int types[3] = {0, 3, 1};
    const std::int32_t typeIndex = PartLayout::layerFirstIndex(0);
    int next = 0;
    auto open = [&]() {
        pane->showPage(LayerEditPane::kEdit, false);
        const float value = indexToParameterValue(types[next++ % 3]);
        engine.setParameter(typeIndex, 0, 0, value);
        pane->setParameter(setup.layerBase, value);
        pane->showPage(LayerEditPane::kSynth, false);
        pane->synthPages()->showPage(LayerEditPane::kMainPage, false);
        pane->idle();
        frame->drawAll();
        if (main->waveform()->outlineStale())
            std::abort();
    };
    for (int k = 0; k < 3; ++k)
        open();
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        open();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 3;
    frame->removeView(pane, false);
    pane->forget();
    selector->forget();
    frame->forget();
}
BENCHMARK(BM_OpenSynthPageWithItsOutline)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace oscillatorpagebench
