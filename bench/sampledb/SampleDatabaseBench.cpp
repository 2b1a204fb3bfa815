// The sample database. Targets (Release build): opening 20 libraries of 500
// instruments each (lazily) under 1 s; reading the hit bundles of an
// instrument with 2000 waveforms under 300 ms.
#include "BenchFolders.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "SampleDatabase.h"
#include "SampleFileSpigot.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "StringList.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using benchfolders::makeTempFolder;
using benchfolders::removeTree;

// A pitched sampled instrument: keys bundles of two stacks with `layers`
// velocity layers of `rounds` round robins (saving writes only waveforms
// that have a tap, so each gets the placeholder).
SampledInstrument* makeInstrument(const std::string& name, int keys, int layers, int rounds, SampleFileSpigot* tap)
{
    auto* instrument = new SampledInstrument(name.c_str());
    instrument->pitchedFlag = 1;
    for (int k = 0; k < keys; ++k) {
        auto* bundle = new HitBundle(("Pitch " + std::to_string(24 + k)).c_str());
        // Keys count up from 24: with 50 keys the bundles are 24 to 73.
        bundle->bundleKind = 24 + k;
        for (const char* stackName : {"DI", "Mic"}) {
            auto* stack = new LayerHitStack(stackName);
            for (int v = 0; v < layers; ++v) {
                auto* layer = new HitVelocity();
                // The layers split 1 to 127 evenly, and the last one takes the remainder. With 5
                // layers the width is 25: 1-25, 26-50, 51-75, 76-100 and 101-127. The layer count
                // must not exceed 127, or the width becomes 0 and the ranges come out empty.
                layer->minimum = 1 + v * (127 / layers);
                layer->maximum = v == layers - 1 ? 127 : layer->minimum + 127 / layers - 1;
                for (int r = 0; r < rounds; ++r) {
                    auto* wave = new SampleWaveform();
                    // The stack is not part of the name, so the DI and Mic waveforms of the same
                    // key, layer and round share a path. No audio is written there; these
                    // benchmarks need only the references.
                    wave->audioFilePath.assign(("AudioFiles/k" + std::to_string(k) + "v" + std::to_string(v) + "r"
                                                + std::to_string(r) + ".wav")
                                                   .c_str());
                    wave->baseNote = 24 + k;
                    wave->roundRobinSequenceNum = r;
                    wave->setTap(tap);
                    layer->addWaveform(wave);
                }
                stack->addHitVelocity(layer);
            }
            bundle->addLayerHitStack(stack);
        }
        instrument->bundles.addObject(bundle, 0);
    }
    // Set by hand because the bundles were built in memory and not read from a folder.
    instrument->loaded = 1;
    return instrument;
}

// A library of `count` instruments of one key each; the zone maps and the
// sampled-instrument folders are written, then the library forgets them.
void writeLibrary(const std::string& path, int count, int keys, int layers, int rounds)
{
    // Declared before the library so that it is destroyed after it: the waveforms hold its
    // address.
    SampleFileSpigot tap;
    SampleLibrary library(path.c_str());
    for (int i = 0; i < count; ++i) {
        SampledInstrument* instrument = makeInstrument("Samples " + std::to_string(i), keys, layers, rounds, &tap);
        library.addSampledInstrument(instrument);
        InstrumentMultisample* built = library.buildInstrumentFromSampledInstrument(instrument);
        // "Inst 0" is the name by which the hit-bundle benchmark later loads its instrument.
        built->setName(("Inst " + std::to_string(i)).c_str());
    }
    // Saving has to come before the unloading below, which drops the bundles that are to be
    // written.
    library.save(nullptr, 0);
    for (int i = 0; i < library.getSampledInstrumentCount(); ++i)
        library.getSampledInstrument(i)->unloadHitBundles();
}

void BM_Open20LibrariesOf500Instruments(benchmark::State& state)
{
    const std::string root = makeTempFolder("libraries");
    // One key, one layer and one round make two waveforms per instrument, one for each stack, so
    // the cost measured is that of many small instruments.
    for (int l = 0; l < 20; ++l)
        writeLibrary(root + "/Library " + std::to_string(l), 500, 1, 1, 1);
    StringList roots;
    // The search gets the parent folder, not the twenty library folders themselves.
    roots.addCString(root.c_str());
    const bool withIndex = state.range(0) != 0;
    if (withIndex) {
        // The inner scope destroys this database before timing starts, so the timed loop benefits
        // only from the index files on disk.
        SampleDatabase first(0);
        first.discoverLibraries(roots);
        first.getInstrumentIndex(); // writes the index files once
    }
    for (auto _ : state) {
        // A new database in each pass starts with nothing in memory. Its destruction at the end of
        // the pass is timed as well.
        SampleDatabase db(0);
        db.discoverLibraries(roots);
        if (withIndex)
            db.getInstrumentIndex();
        benchmark::DoNotOptimize(db.getLibraryCount());
    }
    state.SetLabel(withIndex ? "with the instrument index; target under 1 s" : "target under 1 s");
    removeTree(root);
}
// The argument selects the variant, 0 without the index and 1 with it. Each variant writes its own
// libraries, and the fixed count of 3 keeps that to one setup per variant.
BENCHMARK(BM_Open20LibrariesOf500Instruments)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HitBundlesOf2000Waveforms(benchmark::State& state)
{
    const std::string root = makeTempFolder("bundles");
    // 50 keys x 2 stacks x 5 layers x 4 round robins.
    writeLibrary(root + "/Big", 1, 50, 5, 4);
    SampleDatabase db(0);
    // The library is later looked up as "Big", the name of its folder.
    SampleLibrary* library = db.addLibrary((root + "/Big").c_str(), 0, nullptr, 0);
    // Asked for before the loop so that building the index does not count towards the reading
    // time.
    db.getInstrumentIndex();
    int waveforms = 0;
    for (auto _ : state) {
        SimpleString name("Inst 0");
        InstrumentMultisample* instrument = db.loadInstrumentMultisample("Big", name, nullptr, nullptr, 0, nullptr);
        if (!instrument)
            std::abort();
        // Reset in each pass, so the check after the loop sees the count of the last pass and not
        // a sum over all five.
        waveforms = 0;
        for (int z = 0; z < instrument->getZoneCount(); ++z) {
            int inZone = 0;
            // The count is collected zone by zone, and this walk over the bundles is part of the
            // measured time.
            instrument->getZone(z)->countWaveforms(&inZone);
            waveforms += inZone;
        }
        // Unloading is off the clock but necessary: otherwise the next pass would find the sounds
        // still in memory and measure no reading.
        state.PauseTiming();
        db.unloadUnusedSounds();
        state.ResumeTiming();
    }
    // A wrong count is only reported on stderr; the benchmark still gives its time. The expected
    // 2000 must follow the arguments of writeLibrary above.
    if (!library || waveforms != 2000)
        std::fprintf(stderr, "expected 2000 waveforms, read %d\n", waveforms);
    state.SetLabel("2000 waveforms; target under 300 ms");
    removeTree(root);
}
BENCHMARK(BM_HitBundlesOf2000Waveforms)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
