// The zone editor's gain and pitch offsets over a large instrument: 5,000 samples
// of their own files that each have a streaming tap, all retuned at once (every tap replaced by one
// made for the new values, then the database settles its taps), as one choice in
// the all-instruments pitch menu does. Target: 200 ms.
#include "BenchFolders.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "SampleDatabaseListener.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleFileSpigot.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "StringList.h"
#include "ZoneEditing.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <mutex>
#include <string>

namespace {

// The database keeps the taps of the sound a listener uses.
struct OffsetsBenchListener : SampleDatabaseListener {
    SoundSourceObject* sound = nullptr;
    void collectSoundsInUse(PointerArray& sounds) override { sounds.addPointer(sound); }
    void getThinInformationFromAll(const LibraryItemRef&, int&, ThinRule&, int&) override {}
    void showMessage(const char*, int) override {}
    void indexesLoaded(PointerArray&) override {}
};

// 50 zones of one stack with 10 velocity layers of 10 round robins: 5,000 samples,
// each reading its own short recording, so that every new tap opens its file.
bool buildOffsetsBenchInstrument(SampledInstrument& group, InstrumentMultisample& instrument,
                                 const std::string& folder)
{
    for (int z = 0; z < 50; ++z) {
        auto* bundle = new HitBundle(("Pitch " + std::to_string(z)).c_str());
        bundle->bundleKind = z + 1;
        auto* stack = new LayerHitStack("DI");
        for (int v = 0; v < 10; ++v) {
            auto* layer = new HitVelocity();
            layer->minimum = 1 + 13 * v;
            layer->maximum = v == 9 ? 127 : 13 * v + 13;
            for (int r = 0; r < 10; ++r) {
                auto* sample = new SampleWaveform();
                sample->roundRobinSequenceNum = r;
                sample->baseNote = 20 + 2 * z;  // the zone's own root, as recorded
                const std::string wav = folder + "/s" + std::to_string(100 * z + 10 * v + r) + ".wav";
                if (!writeBenchSineWav(wav, 220.0 + z + v + r, 2000))
                    return false;
                sample->audioFilePath.assign(wav.c_str());
                layer->addWaveform(sample);
            }
            stack->addHitVelocity(layer);
        }
        bundle->addLayerHitStack(stack);
        group.bundles.addObject(bundle, 1);
        auto* zone = new MultisampleZone();
        zone->minPitch = 20 + 2 * z;
        zone->maxPitch = 21 + 2 * z;
        zone->maxVelocity = 127;
        zone->hitKind = z + 1;
        zone->names.group = &group;
        instrument.addZone(zone, 0);
    }
    return true;
}

void BM_ApplySampleOffsetsFiveThousandTaps(benchmark::State& state)
{
    const std::string folder = authoringBenchFolder("offsetsbench");
    SampleDatabaseWithSpigots database(0);
    OffsetsBenchListener listener;
    {
        SampledInstrument group("Bench");
        InstrumentMultisample instrument("Bench");
        if (!buildOffsetsBenchInstrument(group, instrument, folder)) {
            state.SkipWithError("cannot write the recordings");
            std::system(("rm -rf '" + folder + "'").c_str());
            return;
        }
        listener.sound = &instrument;
        database.addListener(StringList(), &listener);
        {
            std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
            for (int z = 0; z < instrument.getZoneCount(); ++z) {
                HitBundle* bundle = instrument.getZone(z)->getHitBundle();
                LayerHitStack* stack = bundle->getLayerHitStack(0);
                for (int v = 0; v < stack->getHitVelocityCount(); ++v)
                    for (int w = 0; w < stack->getHitVelocity(v)->getWaveformCount(); ++w)
                        database.createSpigot(stack->getHitVelocity(v)->getWaveform(w), kSpigotStreamed, 0, nullptr,
                                              1.0f, 1.0f);
            }
        }
        zone_editing::captureReferences(&instrument);
        int cents = 100;
        int changed = 0;
        for (auto _ : state) {
            changed = zone_editing::applySampleOffsets(&database, &instrument, zone_editing::SampleFilter(),
                                                       zone_editing::pitchOffsetRatio(cents), 1.0f, false);
            cents = cents == 100 ? 0 : 100;
        }
        // Every sample still plays through a tap tuned for its current A440.
        SampleWaveform* last = instrument.getZone(49)->getHitBundle()->getLayerHitStack(0)->getHitVelocity(9)->getWaveform(9);
        SampleFileSpigot* tap = last->getTap();
        if (!tap || std::fabs(tap->aReference - 440.0f * last->a440) > 0.01f)
            state.SkipWithError("the taps were not replaced");
        state.counters["samples"] = changed;
        state.counters["taps"] = database.getSpigotCount();
        state.counters["target_ms"] = 200;
        database.removeListener(&listener);
        instrument.clearZones();
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}
BENCHMARK(BM_ApplySampleOffsetsFiveThousandTaps)->Unit(benchmark::kMillisecond);

} // namespace
