// Instrument folders of sox tones become unpitched instruments (one key per
// sound folder); the export writes an instrument back as such a folder with
// its metadata.txt, and converting that folder gives the same instrument.
#include "ConversionJob.h"
#include "DiskQueries.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "RenderCommands.h"
#include "SampleDatabase.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "TestSupport.h"
#include "ToneSources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace instrument_folder {

// The database stays the same through one test, so instruments committed by an earlier convert are
// still there after a later one. The round trip test needs that to compare the two.
struct InstrumentFolderTest : ::testing::Test {
    void SetUp() override
    {
        root = brastel::test::makeTempDir("instrumentfolder");
        libraryPath = root + "/Sounds";
        destination = libraryPath + "/Perc";
        brastel::test::runCommand("mkdir -p '" + destination + "'");
    }
    void tone(const std::string& path, double hz, const char* format = "wav")
    {
        // The parent folder is made from the path, so a test can lay out a whole source tree by
        // naming its files. The double quotes keep a folder with spaces as one argument.
        brastel::test::runCommand("mkdir -p \"$(dirname '" + path + "')\"");
        ASSERT_TRUE(tone_sources::soxTone(path, hz, 0.05, format)) << path;
    }
    std::unique_ptr<ConversionJob> makeJob(const std::string& source)
    {
        const SimpleString library(libraryPath.c_str());
        return std::make_unique<ConversionJob>(SimpleString(source.c_str()), &library,
                                               SimpleString(destination.c_str()), nullptr, &database);
    }
    // Converts and commits; the instrument, or null.
    SampledInstrument* convert(const std::string& source, bool kitNameForm = false)
    {
        // The job is gone once this function returns, so the instrument handed back must belong to
        // the library and not to the job.
        auto job = makeJob(source);
        const std::int32_t result = job->convertInstrumentFolder(kitNameForm);
        // An ASSERT cannot be used in a function that returns a value. EXPECT records the failure
        // and goes on, and the null returned below lets the caller stop.
        EXPECT_NE(result, kPhaseFailed) << job->messages->text();
        // Copied here because the messages go away with the job, while the tests print them after
        // convert has returned.
        lastMessages = job->messages->text();
        // finish runs only if the conversion did not fail, as the || stops at its first true
        // operand.
        if (result == kPhaseFailed || job->finish(true, ConversionKind::InstrumentFolder) != 1)
            return nullptr;
        // The instrument carries the name of the source folder: a source of root/Shaker is looked
        // up as "Shaker".
        SimpleString name;
        copyLastPathComponent(source.c_str(), name);
        return job->library->findSampledInstrument(name.text());
    }
    std::string root, libraryPath, destination, lastMessages;
    SampleDatabase database{0};
};

using Layout = std::vector<std::tuple<std::string, int, std::string, int, int, int>>;

// Bundle name and kind, stack name, velocity range and round robin of every sample.
Layout layoutOf(const SampledInstrument* instrument)
{
    Layout layout;
    // Returning false from the callback keeps the walk going, so the samples of all bundles are
    // collected.
    instrument->visitVelocityLayers([&](HitBundle* bundle, LayerHitStack* stack, HitVelocity* layer) {
        for (int w = 0; w < layer->getWaveformCount(); ++w)
            layout.emplace_back(bundle->name.text(), bundle->bundleKind, stack->name.text(), layer->minimum,
                                layer->maximum, layer->getWaveform(w)->roundRobinSequenceNum);
        return false;
    });
    // Sorted so that two layouts compare equal whatever order the walk took; the bundle name is
    // the first key.
    std::sort(layout.begin(), layout.end());
    return layout;
}

} // namespace instrument_folder

using instrument_folder::InstrumentFolderTest;

TEST_F(InstrumentFolderTest, SoundFoldersBecomeKeysInListingOrder)
{
    using namespace instrument_folder;
    const std::string source = root + "/Shaker";
    // The file name gives the layer, the velocity range and the round robin: OH, 1 to 127, and 01,
    // which is stored as 0. The part after the layer name, x here and aa in the next file, does
    // not show up in the expected layout.
    tone(source + "/Low/OH-x-001_127-01.wav", 300.0);
    // An AIFF file is taken as well. Its round robin is stored as 1 although Close has no 01, so
    // the number comes from the name and not from counting files.
    tone(source + "/Low/Close-aa-001_127-02.aif", 320.0, "aiff");
    tone(source + "/High/OH-x-001_127-01.wav", 500.0);
    // Must be skipped: High is expected to hold its one tone and nothing else.
    brastel::test::writeFileBytes(source + "/High/readme.txt", "not audio\n");
    SampledInstrument* instrument = convert(source);
    ASSERT_NE(instrument, nullptr) << lastMessages;
    EXPECT_EQ(instrument->pitchedFlag, 0);
    // Listed ignoring case, High comes before Low.
    ASSERT_EQ(instrument->getHitBundleCount(), 2);
    EXPECT_STREQ(instrument->getHitBundleAt(0)->name.text(), "High");
    // Keys are given out from 37 upwards in listing order, so High gets 37 and Low 38, although
    // Low was created first.
    EXPECT_EQ(instrument->getHitBundleAt(0)->bundleKind, 37);
    EXPECT_STREQ(instrument->getHitBundleAt(1)->name.text(), "Low");
    EXPECT_EQ(instrument->getHitBundleAt(1)->bundleKind, 38);
    const Layout expected = {{"High", 37, "OH", 1, 127, 0}, {"Low", 38, "Close", 1, 127, 1},
                             {"Low", 38, "OH", 1, 127, 0}};
    EXPECT_EQ(layoutOf(instrument), expected);
    EXPECT_NE(lastMessages.find("No metadata file found.\n"), std::string::npos);

    // One single-key zone per sound, every velocity.
    SampleLibrary* library = database.findLibrary("Sounds");
    ASSERT_NE(library, nullptr);
    InstrumentMultisample* multisample = library->findInstrumentMultisample("Shaker");
    ASSERT_NE(multisample, nullptr);
    ASSERT_EQ(multisample->getZoneCount(), 2);
    for (int z = 0; z < 2; ++z) {
        const MultisampleZone* zone = multisample->getZone(z);
        EXPECT_EQ(zone->minPitch, 37 + z);
        EXPECT_EQ(zone->maxPitch, 37 + z);
        // The zone starts at velocity 0 although the file names say 001; their range limits the
        // velocity layer only.
        EXPECT_EQ(zone->minVelocity, 0);
        EXPECT_EQ(zone->maxVelocity, 127);
    }
    // The audio was packed where the instrument's waveforms look.
    EXPECT_TRUE(existsOnDisk((destination + "/Shaker/AudioFiles/Shaker.db").c_str()));
    SimpleString resolved;
    const HitVelocity* layer = instrument->getHitBundleAt(0)->getLayerHitStack(0)->getHitVelocity(0);
    // The path stored for a waveform has to lead to the packed audio, or the instrument would
    // exist without sound.
    ASSERT_TRUE(layer->getWaveform(0)->resolveAudioFilePath(resolved));
}

// With the kit name form the prefix of the file name picks the layer: xOH becomes "Overhead Mics"
// and xRM "Room Mics". The bundle is still named after the folder.
TEST_F(InstrumentFolderTest, TheKitNameFormGivesMicrophoneLayers)
{
    using namespace instrument_folder;
    const std::string source = root + "/Claps";
    tone(source + "/Clap/xOH-Clap-aa-001_127-01.wav", 400.0);
    tone(source + "/Clap/xRM-Clap-aa-001_127-01.wav", 410.0);
    SampledInstrument* instrument = convert(source, true);
    ASSERT_NE(instrument, nullptr) << lastMessages;
    const Layout expected = {{"Clap", 37, "Overhead Mics", 1, 127, 0}, {"Clap", 37, "Room Mics", 1, 127, 0}};
    EXPECT_EQ(layoutOf(instrument), expected);
}

TEST_F(InstrumentFolderTest, ExportThenConvertGivesTheSameInstrument)
{
    using namespace instrument_folder;
    const std::string source = root + "/Bass";
    // Each of the 16 tones has a pitch of its own, from 110 Hz in steps of 11 up to 275 Hz. Two
    // files swapped in the export would therefore differ in the byte comparison below.
    double hz = 110.0;
    for (const char* sound : {"Thumb", "Slap"})
        for (const char* layer : {"Close", "Room"})
            for (const char* range : {"001_064", "065_127"})
                for (const char* rr : {"01", "02"}) {
                    tone(source + "/" + sound + "/" + layer + "-aa-" + range + "-" + rr + ".wav", hz);
                    hz += 11.0;
                }
    // Type appears twice on purpose of the check: both values must survive the import and come
    // back in the same order.
    brastel::test::writeFileBytes(source + "/metadata.txt", "Type: Bass\nType: Fretless\n");
    SampledInstrument* instrument = convert(source);
    ASSERT_NE(instrument, nullptr) << lastMessages;
    EXPECT_EQ(layoutOf(instrument).size(), 16u);

    const std::string exported = root + "/Exported";
    // For an export the path given to the job is the folder to write, not one to read.
    auto exportJob = makeJob(exported);
    ASSERT_EQ(exportJob->exportInstrumentAudio(instrument), kPhaseDone) << exportJob->messages->text();
    EXPECT_EQ(brastel::test::readFileBytes(exported + "/metadata.txt"), "Type: Bass\nType: Fretless\n");
    // Every exported file is the source file: same format for sox, same samples.
    for (const char* sound : {"Thumb", "Slap"})
        for (const char* layer : {"Close", "Room"})
            for (const char* range : {"001_064", "065_127"})
                for (const char* rr : {"01", "02"}) {
                    const std::string name = std::string("/") + sound + "/" + layer + "-aa-" + range + "-" + rr + ".wav";
                    // Collects sample rate, channel count and length. The commands are joined with
                    // &&, so if any of them fails the status is not 0.
                    const auto soxInfo = [](const std::string& path) {
                        int status = -1;
                        const std::string said = render_commands::runJoined(
                            "sox --i -r '" + path + "' && sox --i -c '" + path + "' && sox --i -s '" + path + "'",
                            &status);
                        EXPECT_EQ(status, 0) << said;
                        return said;
                    };
                    EXPECT_EQ(soxInfo(exported + name), soxInfo(source + name)) << name;
                    EXPECT_EQ(brastel::test::readFileBytes(exported + name), brastel::test::readFileBytes(source + name))
                        << name;
                }

    // The second instrument is named "Exported" after its folder and does not replace "Bass", so
    // the first pointer can still be read in the comparison. The layout leaves out the instrument
    // name, which is the one expected difference.
    SampledInstrument* again = convert(exported);
    ASSERT_NE(again, nullptr) << lastMessages;
    EXPECT_EQ(layoutOf(again), layoutOf(instrument));
}

TEST_F(InstrumentFolderTest, MissingSourceOrNoSubfoldersFail)
{
    auto missing = makeJob(root + "/Nowhere");
    EXPECT_EQ(missing->convertInstrumentFolder(false), kPhaseFailed);
    EXPECT_NE(std::string(missing->messages->text()).find("folder not found: " + root + "/Nowhere"),
              std::string::npos);
    // This folder exists but is empty, which has to give a different message from a folder that is
    // not there.
    brastel::test::runCommand("mkdir -p '" + root + "/Flat'");
    auto flat = makeJob(root + "/Flat");
    EXPECT_EQ(flat->convertInstrumentFolder(false), kPhaseFailed);
    EXPECT_NE(std::string(flat->messages->text()).find("No subfolders in source folder " + root + "/Flat"),
              std::string::npos);
}
