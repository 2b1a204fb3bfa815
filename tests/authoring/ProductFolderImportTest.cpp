// A multichannel library import as a sound designer runs it: the recordings
// are two-channel WAV files made by sox -M from mono tones of distinct
// pitches, the command-line authoring tool imports the folder of MULT EXS
// files (the project's fake converter writing the zone links), maps the
// channels onto two sublayers, commits the instrument into a library of the
// product's data folder and packs that library into an archive. The product's
// part then saves a patch whose layer A plays the instrument, and the renderer
// plays it through the module: the note sounds the channel mapped to the
// instrument's first sublayer (numpy).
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

namespace product_folder_import {

using render_commands::runJoined;

// Key 40 from 0 s to 1 s (python3-mido).
const char kOneNoteSong[] = R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t.append(mido.Message('note_on', note=40, velocity=110, time=0))
t.append(mido.Message('note_off', note=40, velocity=0, time=960))
m.tracks.append(t)
m.save(sys.argv[1])
)";

} // namespace product_folder_import

TEST(ProductFolderImport, AMultichannelImportPackedIntoTheDataFolderPlaysItsFirstSublayersChannel)
{
    using namespace product_folder_import;
    ASSERT_FALSE(render_commands::installedProductBundle().empty());
    const std::string dir = brastel::test::makeTempDir("productfolderimport");
    const std::string source = dir + "/Organ";
    brastel::test::runCommand("mkdir -p '" + source + "/samples'");
    // Channel 1 at 330 Hz goes to the second sublayer, channel 2 at 220 Hz to the first.
    ASSERT_TRUE(tone_sources::soxTone(dir + "/high.wav", 330.0, 2.0));
    ASSERT_TRUE(tone_sources::soxTone(dir + "/low.wav", 220.0, 2.0));
    ASSERT_EQ(brastel::test::runCommand("sox -M '" + dir + "/high.wav' '" + dir + "/low.wav' '" + source +
                                        "/samples/organ.wav'"),
              0);
    brastel::test::writeFileBytes(source + "/RR01_MULT Organ.exs",
                                  "link\t36-47-1-127-bn40\t/Volumes/Old/organ.wav\n");

    SimpleString factory;
    ConversionDriver::factoryFolder(factory);
    const std::string library = std::string(factory.text()) + "/Imported";
    const std::string destination = library + "/Keys";
    brastel::test::runCommand("mkdir -p '" + destination + "'");
    const std::string author = BRASTEL_AUTHOR;
    int status = -1;
    std::string said = runJoined(author + " import-exs-folder '" + source + "' --dest '" + destination +
                                     "' --sublayer Close --sublayer Room --multichannel"
                                     " --channel 'Sublayer 2 L (or mono)' --channel 'Sublayer 1 L (or mono)'"
                                     " --converter '" + BRASTEL_FAKE_CONVERTER + "'",
                                 &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_NE(said.find("Adding instrument \"Organ\"  into library \"Imported\""), std::string::npos) << said;

    said = runJoined(author + " pack '" + library + "' --yes", &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_NE(said.find("Packing finished successfully."), std::string::npos) << said;
    ASSERT_EQ(brastel::test::runCommand("test -s '" + library + ".db'"), 0);
    // Only the archive is left for the product to read.
    brastel::test::runCommand("rm -rf '" + library + "'");

    VexoDadudOzuduv writer;
    VexoEngine* part = sampled_layer::startWritingPart(writer);
    const std::string patch = module_playback::saveSourcePatch(writer, part, "Organ", "Imported", dir + "/Organ.prt_brs");
    ASSERT_FALSE(patch.empty());
    const std::string wav = module_playback::renderSong(dir, patch, kOneNoteSong);
    ASSERT_FALSE(wav.empty());

    const std::vector<double> low = module_playback::fundamental(dir, dir + "/low.wav", 0, 0);
    const std::vector<double> played = module_playback::fundamental(dir, wav, 0.1, 0.9);
    ASSERT_EQ(low.size(), 2u);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_NEAR(played[0], low[0], low[0] * 0.003);
    EXPECT_GT(played[1], 0.01);
}
