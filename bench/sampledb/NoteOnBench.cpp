// Finding what a note plays, on the audio thread at note-on. Targets
// (Release build):
//   findZone with a choice list over 128 zones (the zone containing the note
//     found by scanning, its samples chosen): under 5 us;
//   BDrumKit::selectSamplesForSlot: under 2 us.
#include "ADrumKitModule.h"
#include "BDrumKit.h"
#include "DrumKitModuleWithNames.h"
#include "DrumKitSessionPiece.h"
#include "DrumKitSessionPieceWithNames.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "SampleChoiceList.h"
#include "SampleFileSpigot.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// One tap serves every waveform here. Being static, it outlives the instrument and the kit, which
// are never deleted and whose waveforms were given its address.
SampleFileSpigot& benchTap()
{
    static SampleFileSpigot tap;
    return tap;
}

// Two stacks of four velocity layers of four round robins.
HitBundle* benchBundle(int kind)
{
    // The kind serves as both name and number of the bundle, so the callers can pass a key or a
    // slot. Each bundle holds 2 x 4 x 4 = 32 waveforms.
    auto* bundle = new HitBundle(std::to_string(kind).c_str());
    bundle->bundleKind = kind;
    for (int s = 0; s < 2; ++s) {
        auto* stack = new LayerHitStack(s ? "DI" : "Mic");
        for (int v = 0; v < 4; ++v) {
            auto* layer = new HitVelocity();
            // The layers cover 0-31, 32-63, 64-95 and 96-127 without gaps. Velocity 100 of the
            // zone benchmark falls in the last one, velocity 90 of the kit benchmark in the third.
            layer->minimum = v * 32;
            layer->maximum = v * 32 + 31;
            for (int r = 0; r < 4; ++r) {
                auto* w = new SampleWaveform();
                w->roundRobinSequenceNum = r;
                w->setTap(&benchTap());
                layer->addWaveform(w);
            }
            stack->addHitVelocity(layer);
        }
        bundle->addLayerHitStack(stack);
    }
    return bundle;
}

void BM_FindZoneWithChoices(benchmark::State& state)
{
    static SampledInstrument* instrument = nullptr;
    static InstrumentMultisample* multisample = nullptr;
    // The benchmark library may call this function several times while it settles the iteration
    // count; the static pointers make the 128 zones get built only once.
    if (!instrument) {
        instrument = new SampledInstrument("Bench");
        multisample = new InstrumentMultisample("Bench");
        for (int key = 0; key < 128; ++key) {
            instrument->bundles.addObject(benchBundle(key), 0);
            auto* zone = new MultisampleZone();
            // Each zone covers a single key and names the bundle of the same number, so a note has
            // exactly one zone that contains it.
            zone->minPitch = zone->maxPitch = zone->hitKind = key;
            zone->minVelocity = 1;
            zone->maxVelocity = 127;
            zone->names.group = instrument;
            multisample->addZone(zone, 0);
        }
        multisample->roundRobinMode = 3;
        instrument->reserveRoundRobinStates(4);
    }
    SampleChoiceList list;
    int context = 0;
    int key = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(multisample->findZone(key, 100, 1, &list, 0, &context));
        // 37 has no factor in common with 128, so the walk visits all 128 keys before it repeats:
        // 0, 37, 74, 111, 20 and so on. That evens out the scan, whose length can depend on where
        // the zone stands. The mask keeps the key within 0 to 127.
        key = (key + 37) & 127;
    }
    state.SetLabel("128 zones, 2 stacks x 4 layers x 4 round robins; target < 5 us");
}
BENCHMARK(BM_FindZoneWithChoices);

void BM_SelectSamplesForSlot(benchmark::State& state)
{
    static BDrumKit* kit = nullptr;
    if (!kit) {
        kit = new BDrumKit("Bench");
        auto* module = new ADrumKitModule("Toms");
        for (int p = 0; p < 4; ++p) {
            auto* piece = new DrumKitSessionPiece(("Tom " + std::to_string(p)).c_str());
            piece->moduleKind = 3;
            piece->pieceKind = p;
            // Slots 9 to 24 give each piece sixteen bundles. The timed loop steps through the same
            // range, so change both together.
            for (int slot = 9; slot < 25; ++slot)
                piece->bundles.addObject(benchBundle(slot), 0);
            // Pieces and modules are not added directly: each is wrapped in an entry object that
            // points to it, first the piece for the module, then the module for the kit.
            auto* entry = new DrumKitSessionPieceWithNames();
            entry->piece = piece;
            module->addPieceEntry(entry);
        }
        auto* moduleEntry = new DrumKitModuleWithNames();
        moduleEntry->module = module;
        kit->addModule(moduleEntry, 0, 0);
        kit->roundRobinMode = 2;
    }
    SampleChoiceList list;
    int slot = 9;
    for (auto _ : state) {
        // slot % 4 stays within 0 to 3, the numbers given to the pieces above.
        kit->selectSamplesForSlot(slot, -1, slot % 4, 90, &list, nullptr, 1);
        benchmark::DoNotOptimize(list.entryAt(0));
        // After slot 24 the walk returns to 9, so no slot without a bundle is asked for.
        slot = slot == 24 ? 9 : slot + 1;
    }
    state.SetLabel("tom module of 4 pieces x 16 slots; target < 2 us");
}
BENCHMARK(BM_SelectSamplesForSlot);

} // namespace
