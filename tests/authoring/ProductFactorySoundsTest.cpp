// The factory sound library the bundle ships, as a musician has it after an install:
// tools/install-data copies the packed library into the data folder, the product's
// library reader finds its kit and its instrument inside the archive, and the renderer
// plays a patch of each through the module. Each kit key sounds its own piece (the
// kick low, the hat high, as numpy measures them) and each bell key sounds the pitch
// of its recording, read back from the archive by the archive's Python reader.
#include "ConversionDriver.h"
#include "ModulePlayback.h"
#include "RenderCommands.h"
#include "SampleLibrary.h"
#include "SampledLayerWriter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace product_factory_sounds {

// Notes 36, 37 and 38 for half a second each, a quarter second apart (python3-mido).
const char kKitSong[] = R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
for i, note in enumerate([36, 37, 38]):
    t.append(mido.Message('note_on', note=note, velocity=110, time=0 if i == 0 else 240))
    t.append(mido.Message('note_off', note=note, velocity=0, time=480))
m.tracks.append(t)
m.save(sys.argv[1])
)";

// The library's folder in the data folder of the test's home, after an install.
std::string installedLibrary()
{
    if (render_commands::installedProductBundle().empty())
        return {};
    SimpleString factory;
    ConversionDriver::factoryFolder(factory);
    return std::string(factory.text()) + "/Brastel Library";
}

} // namespace product_factory_sounds

TEST(ProductFactorySounds, TheShippedKitSoundsEachPieceOnItsOwnKey)
{
    using namespace product_factory_sounds;
    const std::string folder = installedLibrary();
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(brastel::test::runCommand("test -f '" + folder + ".db'"), 0) << "the library ships packed";
    SampleLibrary library(folder.c_str());
    ASSERT_EQ(library.open(1), 0);
    ASSERT_NE(library.findDrumKit("Tone Kit"), nullptr);
    ASSERT_NE(library.findSampledInstrument("Tone Bells"), nullptr);

    const std::string dir = brastel::test::makeTempDir("factorykit");
    VexoDadudOzuduv writer;
    VexoEngine* part = sampled_layer::startWritingPart(writer);
    const std::string patch =
        module_playback::saveSourcePatch(writer, part, "Tone Kit", "Brastel Library", dir + "/Tone Kit.prt_brs");
    ASSERT_FALSE(patch.empty());
    const std::string wav = module_playback::renderSong(dir, patch, kKitSong);
    ASSERT_FALSE(wav.empty());
    // Kick (key 36) from 0 s, snare (37) from 0.75 s, hat (38) from 1.5 s.
    const std::vector<double> kick = module_playback::fundamental(dir, wav, 0.0, 0.4);
    const std::vector<double> snare = module_playback::fundamental(dir, wav, 0.75, 1.0);
    const std::vector<double> hat = module_playback::fundamental(dir, wav, 1.5, 1.62);
    ASSERT_EQ(kick.size(), 2u);
    ASSERT_EQ(snare.size(), 2u);
    ASSERT_EQ(hat.size(), 2u);
    EXPECT_GT(kick[1], 0.01);
    EXPECT_GT(snare[1], 0.005);
    EXPECT_GT(hat[1], 0.002);
    // The kick's sweep from 120 Hz down; the hat's noise above 6 kHz.
    EXPECT_LT(kick[0], 130.0);
    EXPECT_GT(hat[0], 5000.0);
    std::printf("kick peak %.1f Hz, snare peak %.1f Hz, hat peak %.1f Hz\n", kick[0], snare[0], hat[0]);
}

// Keys 37 to 40 (half a second each) on the bells.
const char kBellSong[] = R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
for note in [37, 38, 39, 40]:
    t.append(mido.Message('note_on', note=note, velocity=110, time=0))
    t.append(mido.Message('note_off', note=note, velocity=0, time=480))
m.tracks.append(t)
m.save(sys.argv[1])
)";

TEST(ProductFactorySounds, TheShippedBellsSoundEachRecordingOnItsOwnKeyInPitchOrder)
{
    using namespace product_factory_sounds;
    const std::string folder = installedLibrary();
    ASSERT_FALSE(folder.empty());
    const std::string dir = brastel::test::makeTempDir("factorybells");
    VexoDadudOzuduv writer;
    VexoEngine* part = sampled_layer::startWritingPart(writer);
    const std::string patch =
        module_playback::saveSourcePatch(writer, part, "Tone Bells", "Brastel Library", dir + "/Tone Bells.prt_brs");
    ASSERT_FALSE(patch.empty());
    const std::string wav = module_playback::renderSong(dir, patch, kBellSong);
    ASSERT_FALSE(wav.empty());
    // Each recording as the archive holds it, read out by the archive's Python reader.
    const char* const sounds[] = {"1 C4", "2 E4", "3 G4", "4 C5"};
    double previous = 0;
    for (int i = 0; i < 4; ++i) {
        const std::string recording = dir + "/recording" + std::to_string(i) + ".wav";
        ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" +
                                            brastel::test::sourcePath("tools/dbarchive.py") + "' cat '" + folder +
                                            ".db' 'Instruments/Tone Bells/AudioFiles/Tone Bells/" + sounds[i] +
                                            "/Close-aa-000_127-01.wav' > '" + recording + "'"),
                  0);
        const std::vector<double> expected = module_playback::fundamental(dir, recording, 0, 0);
        const std::vector<double> heard = module_playback::fundamental(dir, wav, i * 0.5 + 0.05, i * 0.5 + 0.45);
        ASSERT_EQ(expected.size(), 2u);
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_NEAR(heard[0], expected[0], expected[0] * 0.003) << sounds[i];
        EXPECT_GT(heard[1], 0.01) << sounds[i];
        EXPECT_GT(heard[0], previous) << "the keys rise with the pitches";
        previous = heard[0];
    }
}
