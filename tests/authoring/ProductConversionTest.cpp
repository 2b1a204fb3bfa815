// A conversion as a sound designer meets it through the product: the driver
// commits a one-zone instrument over a 220 Hz sox recording into a library of
// the product's data folder, the product's part saves a patch whose layer A
// plays the new sound source, and the command-line renderer plays that patch
// through the module: the root key sounds at 220 Hz (numpy's FFT).
#include "ConversionDriver.h"
#include "DiskQueries.h"
#include "ModulePlayback.h"
#include "RenderCommands.h"
#include "SampleDatabaseWithSpigots.h"
#include "TestSupport.h"
#include "ToneSources.h"
#include "ToolkitConversionDialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace product_conversion {

using render_commands::runJoined;

// Key 57 (the zone's root) held for a second, written by python3-mido.
const char kRootKeySong[] = R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t.append(mido.Message('note_on', note=57, velocity=110, time=0))
t.append(mido.Message('note_off', note=57, velocity=0, time=960))
m.tracks.append(t)
m.save(sys.argv[1])
)";

// The left channel's fundamental from 0.1 s to 0.9 s and its RMS.
const char kFundamental[] = R"(
import sys, wave
import numpy as np
w = wave.open(sys.argv[1])
rate, n, width, channels = w.getframerate(), w.getnframes(), w.getsampwidth(), w.getnchannels()
raw = np.frombuffer(w.readframes(n), dtype=np.uint8).reshape(-1, channels, width)[:, 0, :]
ints = raw[:, 0].astype(np.int32) | (raw[:, 1].astype(np.int32) << 8) | (raw[:, 2].astype(np.int32) << 16)
x = np.where(ints >= 1 << 23, ints - (1 << 24), ints) / float(1 << 23)
seg = x[int(0.1 * rate):int(0.9 * rate)]
spectrum = np.abs(np.fft.rfft(seg * np.hanning(len(seg)), n=1 << 18))
k = int(np.argmax(spectrum))
a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-30)
print('%.4f, %.6f' % ((k + 0.5 * (a - c) / (a - 2 * b + c)) * rate / (1 << 18), np.sqrt(np.mean(seg ** 2))))
)";

} // namespace product_conversion

TEST(ProductConversion, ACommittedConversionPlaysThroughTheModule)
{
    using namespace product_conversion;
    ASSERT_FALSE(render_commands::installedProductBundle().empty());
    const std::string dir = brastel::test::makeTempDir("productconversion");
    const std::string source = dir + "/Sine220";
    brastel::test::runCommand("mkdir -p '" + source + "'");
    ASSERT_TRUE(tone_sources::soxTone(source + "/a3.wav", 220.0, 2.0));

    SimpleString factory;
    ConversionDriver::factoryFolder(factory);
    const std::string libraryPath = std::string(factory.text()) + "/Authored";
    const std::string destination = libraryPath + "/Tones";
    brastel::test::runCommand("mkdir -p '" + destination + "'");

    // The product's master, started as the plug-in starts it; its notice board
    // takes the driver's notices.
    VexoDadudOzuduv writer;
    VexoEngine* part = sampled_layer::startWritingPart(writer);
    ToolkitConversionDialogs dialogs(&writer, nullptr);
    ConversionDriver driver(dialogs, SampleDatabaseWithSpigots::getInstance());
    driver.setPhaseOne(ConversionKind::StageTwoFolder, [](ConversionJob& job, const StringList*, StringList*) {
        tone_sources::ToneLayout layout;
        layout.firstKey = 57;
        layout.multisampleName = "Sine 220";
        return tone_sources::buildToneInstrument(job, ConversionKind::StageTwoFolder, layout);
    });
    ASSERT_EQ(driver.runConversion(SimpleString(destination.c_str()), SimpleString(libraryPath.c_str()),
                                   SimpleString(source.c_str()), ConversionKind::StageTwoFolder, true, nullptr,
                                   nullptr),
              ConversionDriver::Outcome::Committed)
        << driver.messages().text();
    ASSERT_TRUE(existsOnDisk((destination + "/Sine220/AudioFiles/Sine220.db").c_str()));
    // The recording itself is not needed any more: the library plays its archive.
    brastel::test::runCommand("rm -rf '" + source + "'");

    // Layer A plays the new sound source; the part saves the patch.
    const std::string patch = module_playback::saveSourcePatch(writer, part, "Sine 220", "Authored", dir + "/Sine.prt_brs");
    ASSERT_FALSE(patch.empty());
    ASSERT_NE(brastel::test::readFileBytes(patch).find("Sine 220"), std::string::npos);

    const std::string wav = module_playback::renderSong(dir, patch, kRootKeySong);
    ASSERT_FALSE(wav.empty());
    brastel::test::writeFileBytes(dir + "/measure.py", kFundamental);
    int status = -1;
    std::string said = runJoined(brastel::test::systemPython() + " '" + dir + "/measure.py' '" + wav + "'", &status);
    ASSERT_EQ(status, 0) << said;
    std::printf("fundamental (Hz), RMS: %s\n", said.c_str());
    const std::vector<double> measured = brastel::test::numbersInList("[" + said + "]");
    ASSERT_EQ(measured.size(), 2u) << said;
    EXPECT_NEAR(measured[0], 220.0, 1.0) << said;
    EXPECT_GT(measured[1], 0.01) << said;
}
