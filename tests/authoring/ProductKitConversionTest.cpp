// A drum session converted as a sound designer runs it: the command-line
// authoring tool commits the kit, its multisample and the default keymap into
// a library of the product's data folder; the product's part saves a patch
// whose layer A plays the kit's multisample, and the renderer plays that patch
// through the module. Note 36 sounds the stick (slot 0) and note 38 the kick
// (slot 7), each at the pitch numpy measures in its own recording, and the
// kick's soft and loud velocity layers each sound their own recording.
#include "ConversionDriver.h"
#include "ModulePlayback.h"
#include "RenderCommands.h"
#include "SampleDatabase.h"
#include "SampleLibrary.h"
#include "SampledLayerWriter.h"
#include "TestSupport.h"
#include "ToneSources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace product_kit_conversion {

// Note 36 from 0 s to 1 s, note 38 from 1.5 s to 2.5 s, note 38 softly from
// 3 s to 4 s (python3-mido).
const char kTwoDrumSong[] = R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t.append(mido.Message('note_on', note=36, velocity=100, time=0))
t.append(mido.Message('note_off', note=36, velocity=0, time=960))
t.append(mido.Message('note_on', note=38, velocity=100, time=480))
t.append(mido.Message('note_off', note=38, velocity=0, time=960))
t.append(mido.Message('note_on', note=38, velocity=30, time=480))
t.append(mido.Message('note_off', note=38, velocity=0, time=960))
m.tracks.append(t)
m.save(sys.argv[1])
)";

} // namespace product_kit_conversion

TEST(ProductKitConversion, TheAuthoringToolsConvertedKitPlaysEachSlotThroughTheModule)
{
    using namespace product_kit_conversion;
    ASSERT_FALSE(render_commands::installedProductBundle().empty());
    const std::string dir = brastel::test::makeTempDir("productkit");
    // Listed in this order, the pieces take keys 36 (stick, slot 0), 37
    // (snare, slot 2) and 38 (kick, slot 7) of the kit's multisample.
    const std::string session = dir + "/Garage";
    const struct {
        const char* piece;
        const char* file;
        double hz;
        const char* format;
    } samples[] = {{"A Stick", "xOH-Stick_L-aa-001_127-01.wav", 330.0, "wav"},
                   {"B Snare", "xOH-Snare_A-aa-001_127-01.aif", 415.0, "aiff"},
                   {"C Kick", "xOH-Kick_1-aa-065_127-01.wav", 262.0, "wav"},
                   {"C Kick", "xOH-Kick_1-aa-001_064-01.wav", 196.0, "wav"}};
    for (const auto& sample : samples) {
        brastel::test::runCommand("mkdir -p '" + session + "/" + sample.piece + "'");
        ASSERT_TRUE(tone_sources::soxTone(session + "/" + sample.piece + "/" + sample.file, sample.hz, 2.0,
                                          sample.format));
    }

    SimpleString factory;
    ConversionDriver::factoryFolder(factory);
    const std::string destination = std::string(factory.text()) + "/Drummers/Kits";
    brastel::test::runCommand("mkdir -p '" + destination + "'");
    int status = -1;
    const std::string said = render_commands::runJoined(
        std::string(BRASTEL_AUTHOR) + " convert-kit '" + session + "' --dest '" + destination + "'", &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_NE(said.find("Conversion finished successfully."), std::string::npos) << said;

    // The library as another process reads it: kit, keymap and multisample.
    SampleLibrary library((std::string(factory.text()) + "/Drummers").c_str());
    ASSERT_EQ(library.open(1), 0);
    EXPECT_NE(library.findDrumKit("Garage"), nullptr);
    EXPECT_NE(library.findDrumKitKeymap("Default Keymap"), nullptr);

    VexoDadudOzuduv writer;
    VexoEngine* part = sampled_layer::startWritingPart(writer);
    const std::string patch =
        module_playback::saveSourcePatch(writer, part, "Garage", "Drummers", dir + "/Garage.prt_brs");
    ASSERT_FALSE(patch.empty());
    const std::string wav = module_playback::renderSong(dir, patch, kTwoDrumSong);
    ASSERT_FALSE(wav.empty());

    const std::vector<double> stick =
        module_playback::fundamental(dir, session + "/A Stick/" + samples[0].file, 0, 0);
    const std::vector<double> kick = module_playback::fundamental(dir, session + "/C Kick/" + samples[2].file, 0, 0);
    const std::vector<double> first = module_playback::fundamental(dir, wav, 0.1, 0.9);
    const std::vector<double> second = module_playback::fundamental(dir, wav, 1.6, 2.4);
    const std::vector<double> softKick =
        module_playback::fundamental(dir, session + "/C Kick/" + samples[3].file, 0, 0);
    const std::vector<double> third = module_playback::fundamental(dir, wav, 3.1, 3.9);
    ASSERT_EQ(softKick.size(), 2u);
    ASSERT_EQ(third.size(), 2u);
    EXPECT_NEAR(third[0], softKick[0], softKick[0] * 0.003);
    EXPECT_GT(third[1], 0.005);
    ASSERT_EQ(stick.size(), 2u);
    ASSERT_EQ(kick.size(), 2u);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NEAR(first[0], stick[0], stick[0] * 0.003);
    EXPECT_NEAR(second[0], kick[0], kick[0] * 0.003);
    EXPECT_GT(first[1], 0.01);
    EXPECT_GT(second[1], 0.01);
}
