// A velocity combo of eight stacked parts, each playing its own sound source of
// 500 zones (125 keys by four velocity ranges over one sampled instrument).
// Target: 2 s per build.
#include "BenchFolders.h"
#include "Combo.h"
#include "InputMapper.h"
#include "PartParameterLayout.h"
#include "RhLayeredSynth.h"
#include "SimpleString.h"
#include "StackZone.h"
#include "ValueConversions.h"
#include "VexoDadudOzuduv.h"
#include "VexoProduct.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Sets the number of sources written, parts loaded and velocity zones alike, so the three stay
// equal. The split below steps by 16, which fits 8 parts into 128 velocities.
constexpr int kComboBenchParts = 8;
constexpr int kComboBenchKeys = 125;
// Each range is 32 velocities wide, so 4 of them fill 0 to 127; a larger count would run past 127.
constexpr int kComboBenchRanges = 4;
const char kComboBenchHeader[] = "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
                                 "<!DOCTYPE s1 SYSTEM \"zaz:/style/dtd/document.dtd\">\n";
const char kComboBenchOne[] = "3f800000";  // 1.0 as the files write floats

// Creates the parent folder first, because ofstream does not make folders. The path must hold a
// slash, since the part before the last one is taken as that folder. The temporary stream is
// flushed and closed when its statement ends.
void writeComboBenchFile(const std::string& path, const std::string& body)
{
    std::system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str());
    std::ofstream(path) << kComboBenchHeader << body;
}

// Library "ComboBench" in the product's sound-source folder: sources "Source 0"
// to "Source 7", each over its own sampled instrument of one short sine.
void writeComboBenchLibrary()
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    const std::string lib = std::string(data.text()) + "/Soundsources/ComboBench";
    for (int s = 0; s < kComboBenchParts; ++s) {
        const std::string samples = "Source " + std::to_string(s) + " Samples";
        const std::string folder = lib + "/SampledInstruments/" + samples;
        writeComboBenchFile(folder + "/SampledInstrument.xml",
                            std::string("<SampledInstrument  PitchedInstr=\"1\"  Level=\"") + kComboBenchOne +
                                "\" >\n</SampledInstrument>\n");
        writeBenchSineWav(folder + "/AudioFiles/k60.wav", 200.0 + 20.0 * s, 2205);
        writeComboBenchFile(folder + "/Pitch 60/HitBundle.xml",
                            std::string("<HitBundle  BundleKind=\"60\"  Level=\"") + kComboBenchOne + "\" />\n");
        std::string stack = std::string("<LayerHitStack  Level=\"") + kComboBenchOne + "\" >\n";
        for (int r = 0; r < kComboBenchRanges; ++r)
            stack += "<HitVelocity  Level=\"" + std::string(kComboBenchOne) + "\"  Minimum=\"" +
                     std::to_string(r * 32) + "\"  Maximum=\"" + std::to_string(r * 32 + 31) +
                     "\" >\n<SampleWaveform  RoundRobinSequenceNum=\"0\"  BaseNote=\"60\"  "
                     "AudioFilePath=\"AudioFiles/k60.wav\"  Level=\"3f800000\"  A440=\"3f800000\" />\n"
                     "</HitVelocity>\n";
        writeComboBenchFile(folder + "/Pitch 60/DI.xml", stack + "</LayerHitStack>\n");
        std::string zones;
        // 125 keys times 4 ranges give 500 zones, each one key wide. Key 60 with r = 2 covers
        // velocities 64 to 95, the same bounds as the third HitVelocity of the stack, and every
        // zone names the one sampled instrument of this source.
        for (int k = 0; k < kComboBenchKeys; ++k)
            for (int r = 0; r < kComboBenchRanges; ++r)
                zones += "<MultisampleZone  MinPitch=\"" + std::to_string(k) + "\"  MaxPitch=\"" +
                         std::to_string(k) + "\"  MinVelocity=\"" + std::to_string(r * 32) +
                         "\"  MaxVelocity=\"" + std::to_string(r * 32 + 31) +
                         "\"  HitKind=\"60\"  Volume=\"3f800000\"  Pitch=\"3f800000\"  fixVel=\"-1\" >\n"
                         "<SoundGroupWithNames  UnderKitSession=\"0\"  LibraryName=\".\"  SampledInstrumentName=\"" +
                         samples + "\" />\n</MultisampleZone>\n";
        // The base name has to agree with the item name the benchmark gives to part s, such as
        // "Source 3" for part 3.
        writeComboBenchFile(lib + "/InstrumentMultisamples/Source " + std::to_string(s) + ".zmap",
                            "<InstrumentMultisample  ATTRIB_VALUE_DATA=\"Category=Keys;\" >\n" + zones +
                                "</InstrumentMultisample>\n");
    }
}

// Times Combo::build alone: writing the library, starting the engine, loading the sources and
// setting the split all come before the loop.
void BM_VelocityComboOfEightParts(benchmark::State& state)
{
    writeComboBenchLibrary();
    VexoDadudOzuduv master;
    master.constructPartEngines(nullptr);
    master.reset();
    master.setSampleRate(44100.0f);
    master.resume();
    master.ensureInitialState(0);
    StackZoneSet bars;
    for (int p = 0; p < kComboBenchParts; ++p) {
        auto* part = dynamic_cast<RhLayeredSynth*>(master.part(p));
        part->setParameter(PartLayout::layerFirstIndex(0) + PartLayout::kOscOffset, 0, 0,
                           indexToParameterValue(10000));
        LibraryItemRef item;
        const std::string name = "Source " + std::to_string(p);
        item.setName(name.c_str());
        item.library.assign("ComboBench");
        part->setLayerSoundSource(0, &item, nullptr, 0, 1);
        // Part p spans 16 * p to 16 * (p + 1), except that the first starts at 1: part 0 gets 1 to
        // 16, part 3 gets 48 to 64 and part 7 gets 112 to 128. Neighbours share a boundary number.
        bars.zones[p] = {p, p == 0 ? 1 : p * 16, p == kComboBenchParts - 1 ? 128 : (p + 1) * 16, 0, 0};
    }
    // Polls until no part has a load queued or unfinished, which keeps loading out of the timed
    // builds. With 1 ms of sleep a round, the limit ends the wait after a minute or somewhat more
    // if a load never finishes.
    for (int i = 0; i < 60000; ++i) {
        bool loading = false;
        for (int p = 0; p < kComboBenchParts; ++p) {
            auto* part = dynamic_cast<RhLayeredSynth*>(master.part(p));
            loading = loading || part->loadsQueued() > 0 || part->loadsUnfinished() > 0;
        }
        // Runs after the counts are read, so the round that finds nothing pending still does one
        // pass of main-thread work before the loop ends.
        master.runMainThreadTasks();
        if (!loading)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    master.inputMapper()->setParameterValue(InputMapper::kSplit, indexToParameterValue(InputMapper::kSplitVelocity));
    master.inputMapper()->replaceZones(bars);
    SimpleString name("Bench Combo");
    int built = 0;
    for (auto _ : state) {
        SimpleString report;
        built = Combo::build(&master, &name, report);
        // Zero means failure, and the report then supplies the error text. The break is needed
        // because SkipWithError does not leave the loop by itself.
        if (!built) {
            state.SkipWithError(report.text());
            break;
        }
    }
    state.counters["built"] = built;
    state.SetLabel("target 2 s per build");
    master.cleanup();
}
BENCHMARK(BM_VelocityComboOfEightParts)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
