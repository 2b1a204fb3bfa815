// Drawing the zone map of a large instrument: 1,000 zones of four velocity layers
// each. The map redraws on every selection change, so a draw must stay well inside
// one frame.
#include "DrawContext.h"
#include "DrumKitKeymap.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "SampledInstrument.h"
#include "ZoneMapView.h"
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

// Gives the view its instrument and ignores all input; there is no drum keymap. The instrument is
// borrowed, so it must outlive the drawing.
struct LargeZoneMapListener : ZoneMapListener {
    InstrumentMultisample* instrument = nullptr;
    void zoneMapMouse(int, const kit::Point&, std::int32_t) override {}
    void zoneMapDropFiles(int, int, const StringList&) override {}
    void zoneMapDeleteChoice(int) override {}
    InstrumentMultisample* currentInstrument() override { return instrument; }
    DrumKitKeymap* drumKeymap() override { return nullptr; }
    bool isZmapMode() override { return false; }
};

void BM_ZoneMapDrawThousandZones(benchmark::State& state)
{
    // Declared before the instrument and so destroyed after it, because the zones are given a raw
    // pointer to this group.
    auto group = std::make_unique<SampledInstrument>("Large");
    auto instrument = std::make_unique<InstrumentMultisample>("Large");
    for (int i = 0; i < 1000; ++i) {
        const int pitch = i % 130;
        // Zones on the same pitch still get kinds of their own: i = 1 gives pitch 1 and kind 1, i
        // = 261 gives pitch 1 and kind 2001. Spreading 1,000 zones over 130 pitches stacks them 7
        // or 8 deep. The zone's hitKind below repeats its bundle's number.
        const int kind = pitch + 1000 * (i / 130);
        const std::string name = "Bundle " + std::to_string(i);
        auto* bundle = new HitBundle(name.c_str());
        bundle->bundleKind = kind;
        auto* stack = new LayerHitStack("DI");
        for (int v = 0; v < 4; ++v) {
            auto* layer = new HitVelocity();
            layer->minimum = v * 32;
            layer->maximum = v * 32 + 31;
            stack->addHitVelocity(layer);
        }
        bundle->addLayerHitStack(stack);
        group->bundles.addObject(bundle, 1);
        auto* zone = new MultisampleZone();
        zone->minPitch = zone->maxPitch = pitch;
        zone->minVelocity = 0;
        zone->maxVelocity = 127;
        zone->hitKind = kind;
        zone->names.group = group.get();
        instrument->zones.addObject(zone, 0);
    }
    LargeZoneMapListener listener;
    listener.instrument = instrument.get();
    auto* view = new ZoneMapView(0, 0, 6, 2, nullptr, &listener);
    kit::DrawContext context(790, 260);
    for (auto _ : state) {
        view->draw(&context);
        // Makes the compiler assume that memory is read here, so the writes of the draw cannot be
        // optimized away.
        benchmark::ClobberMemory();
    }
    state.counters["zones"] = instrument->getZoneCount();
    // The view is given up with forget and not delete, while the listener and instrument it was
    // using are still alive.
    view->forget();
}
BENCHMARK(BM_ZoneMapDrawThousandZones)->Unit(benchmark::kMillisecond);

}  // namespace
