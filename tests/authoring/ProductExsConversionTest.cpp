// An EXS conversion as a sound designer runs it: the command-line authoring
// tool runs the converter (the project's fake, writing the zone links its
// manifest names) and commits the instrument into a library of the product's
// data folder; the product's part saves a patch whose layer A plays it, and
// the renderer plays that patch through the module. Each note sounds the
// sample of its zone at the pitch numpy computes from the sample file itself
// and the zone's base note.
#include "ConversionDriver.h"
#include "ModulePlayback.h"
#include "RenderCommands.h"
#include "SampledLayerWriter.h"
#include "TestSupport.h"
#include "ToneSources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace product_exs_conversion {

using render_commands::runJoined;

// Key 40 from 0 s to 1 s, key 50 from 1.5 s to 2.5 s (python3-mido).
const char kTwoNoteSong[] = R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t.append(mido.Message('note_on', note=40, velocity=110, time=0))
t.append(mido.Message('note_off', note=40, velocity=0, time=960))
t.append(mido.Message('note_on', note=50, velocity=110, time=480))
t.append(mido.Message('note_off', note=50, velocity=0, time=960))
m.tracks.append(t)
m.save(sys.argv[1])
)";

} // namespace product_exs_conversion

TEST(ProductExsConversion, TheAuthoringToolsConvertedInstrumentPlaysEachZoneThroughTheModule)
{
    using namespace product_exs_conversion;
    ASSERT_FALSE(render_commands::installedProductBundle().empty());
    const std::string dir = brastel::test::makeTempDir("productexs");
    const std::string samples = dir + "/Bass Samples";
    brastel::test::runCommand("mkdir -p '" + samples + "'");
    ASSERT_TRUE(tone_sources::soxTone(samples + "/low.wav", 200.0, 2.0));
    ASSERT_TRUE(tone_sources::soxTone(samples + "/high.aif", 300.0, 2.0, "aiff"));
    // The EXS file: for the fake converter, the manifest of the links it writes
    // (the sampler recorded the samples on a drive since unplugged).
    const std::string exs = samples + "/Bass.exs";
    brastel::test::writeFileBytes(exs, "link\t36-47-1-127-bn38\t/Volumes/Old/Bass/low.wav\n"
                                       "link\t48-59-1-127-bn47\t/Volumes/Old/Bass/high.aif\n");

    SimpleString factory;
    ConversionDriver::factoryFolder(factory);
    const std::string destination = std::string(factory.text()) + "/Converted/Bass";
    brastel::test::runCommand("mkdir -p '" + destination + "'");
    int status = -1;
    std::string said = runJoined(std::string(BRASTEL_AUTHOR) + " convert-exs '" + exs + "' --dest '" + destination +
                                     "' --converter '" + BRASTEL_FAKE_CONVERTER + "'",
                                 &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_NE(said.find("Adding instrument \"Bass Samples\" and zoneMap \"Bass\" into library \"Converted\""),
              std::string::npos)
        << said;

    VexoDadudOzuduv writer;
    VexoEngine* part = sampled_layer::startWritingPart(writer);
    const std::string patch = module_playback::saveSourcePatch(writer, part, "Bass", "Converted", dir + "/Bass.prt_brs");
    ASSERT_FALSE(patch.empty());
    ASSERT_NE(brastel::test::readFileBytes(patch).find("Bass"), std::string::npos);
    const std::string wav = module_playback::renderSong(dir, patch, kTwoNoteSong);
    ASSERT_FALSE(wav.empty());
    
    // What each note must sound: its zone's file, moved from the base note.
    const std::vector<double> low = module_playback::fundamental(dir, samples + "/low.wav", 0, 0);
    const std::vector<double> high = module_playback::fundamental(dir, samples + "/high.aif", 0, 0);
    ASSERT_EQ(low.size(), 2u);
    ASSERT_EQ(high.size(), 2u);
    const double expectedLow = low[0] * std::pow(2.0, (40 - 38) / 12.0);
    const double expectedHigh = high[0] * std::pow(2.0, (50 - 47) / 12.0);
    const std::vector<double> first = module_playback::fundamental(dir, wav, 0.1, 0.9);
    const std::vector<double> second = module_playback::fundamental(dir, wav, 1.6, 2.4);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NEAR(first[0], expectedLow, expectedLow * 0.003);
    EXPECT_NEAR(second[0], expectedHigh, expectedHigh * 0.003);
    EXPECT_GT(first[1], 0.01);
    EXPECT_GT(second[1], 0.01);
}
