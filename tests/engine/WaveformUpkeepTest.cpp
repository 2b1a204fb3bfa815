// Upkeep of a layer's own waveforms (rotation, name), waveform-bundle member
// lists, and the pass that re-aligns every waveform file of a folder tree.
// The pass's fixture and its independent check (numpy frames, a numpy
// alignment reference, the archive read back by tools/dbarchive.py) are
// tests/engine/scripts/waveform_realign.py; the single waveform files come
// from tools/fixtures/waveform_bundles.py.
#include "StringList.h"
#include "TestSupport.h"
#include "WaveformFixtures.h"

#include <gtest/gtest.h>

#include <string>

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;
using brastel::test::writeFileBytes;

namespace {

float rampSample(int frame, int h)
{
    return float(90.0 + double(h + 4096 * frame) / 262144.0);
}

// Every frame holds the ramp file read from (h + rotation) mod 4096.
bool rotatedBy(TableWaveform* w, int rotation)
{
    if (!w || w->frameCount != TableWaveform::kMaxFrames)
        return false;
    for (int k = 0; k < TableWaveform::kMaxFrames; ++k)
        for (int h = 0; h < TableWaveform::kFrameLength; ++h)
            if (w->frame(k)[h] != rampSample(k, (h + rotation) % TableWaveform::kFrameLength))
                return false;
    return true;
}

std::string script() { return systemPython() + " '" + sourcePath("tests/engine/scripts/waveform_realign.py") + "'"; }

class FolderEngine : public PlainPartEngine {
public:
    void getWavetableFolder(SimpleString& path) override { path.assign(folder.c_str()); }
    std::string folder;
};

} // namespace

TEST(WaveformUpkeep, RotationTurnsByTheDifferenceAndClampsThePlace)
{
    ensureWaveformFiles();
    PlainPartEngine engine;
    ASSERT_EQ(engine.loadWaveformFile(0, 0, kRamp, -1), 1);
    ASSERT_EQ(engine.loadWaveformFile(0, 16, kRamp, -1), 1);
    PointerArray* own = engine.waveformList(0, -1);
    ASSERT_EQ(own->count(), 17);

    engine.setWaveformRotation(0, 0, 100);
    EXPECT_TRUE(rotatedBy(at(own, 0), 100));
    // From 100 to 30: turned back by 70. A negative or a whole-cycle count
    // is the same position in the cycle.
    engine.setWaveformRotation(0, 0, 30);
    EXPECT_TRUE(rotatedBy(at(own, 0), 30));
    engine.setWaveformRotation(0, 0, 30 - 2 * 4096);
    EXPECT_TRUE(rotatedBy(at(own, 0), 30));
    engine.setWaveformRotation(0, 0, 4096 + 5);
    EXPECT_TRUE(rotatedBy(at(own, 0), 5));
    // A place past the last clamps to 16.
    engine.setWaveformRotation(0, 40, 7);
    EXPECT_TRUE(rotatedBy(at(own, 16), 7));
    // Other layers, negative places and places past a shorter list: nothing.
    ASSERT_EQ(engine.loadWaveformFile(1, 0, kRamp, -1), 1);
    engine.setWaveformRotation(2, 0, 9);
    engine.setWaveformRotation(0, -1, 9);
    engine.setWaveformRotation(1, 1, 9);
    EXPECT_TRUE(rotatedBy(at(own, 0), 5));
    EXPECT_TRUE(rotatedBy(at(engine.waveformList(1, -1), 0), 0));
}

TEST(WaveformUpkeep, ClearingANameLeavesTheOtherPlaces)
{
    ensureWaveformFiles();
    PlainPartEngine engine;
    ASSERT_EQ(engine.loadWaveformFile(1, 0, kRamp, -1), 1);
    ASSERT_EQ(engine.loadWaveformFile(1, 1, kRamp, -1), 1);
    PointerArray* own = engine.waveformList(1, -1);
    engine.clearWaveformName(1, 1);
    EXPECT_TRUE(at(own, 0)->isLoaded());
    EXPECT_FALSE(at(own, 1)->isLoaded());
    SimpleString name;
    EXPECT_EQ(engine.getWaveformName(1, 1, name, -1), 0);
    // A cleared place is read again by the next load of its file.
    EXPECT_EQ(engine.loadWaveformFile(1, 1, kRamp, -1), 1);
    EXPECT_TRUE(at(own, 1)->isLoaded());
    for (auto place : {std::pair{1, 2}, std::pair{1, -1}, std::pair{2, 0}, std::pair{-1, 0}})
        engine.clearWaveformName(place.first, place.second);
    EXPECT_TRUE(at(own, 0)->isLoaded());
    EXPECT_TRUE(at(own, 1)->isLoaded());
}

TEST(WaveformUpkeep, BundleListsReadUpToTheFirstGap)
{
    ensureWaveformFiles();
    PlainPartEngine engine;
    const std::string folder = makeTempDir("bundlelist");
    const std::string gap = folder + "/gap.wfbarmd";
    ASSERT_TRUE(writeFileBytes(gap, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                    "<WaveformBundle wf1=\"B &amp; C.mrvwf\" wf0=\"A.mrvwf\" wf3=\"D.mrvwf\" />\n"));
    StringList names;
    ASSERT_TRUE(engine.readWaveformBundleList(gap.c_str(), names));
    ASSERT_EQ(names.count(), 2);
    EXPECT_STREQ(names.textAt(0), "A.mrvwf");
    EXPECT_STREQ(names.textAt(1), "B & C.mrvwf");

    // A member list inside a packed archive.
    const std::string sealed = wavetableFolder() + "/~BundleArchives/Vault/Sealed/archiveMetadata.wfbarmd";
    ASSERT_TRUE(engine.readWaveformBundleList(sealed.c_str(), names));
    ASSERT_EQ(names.count(), 2);
    EXPECT_STREQ(names.textAt(1), "Sealed 2.mrvwf");

    // Another root loads but lists nothing; a broken or missing document does
    // not load. Either way the old names are gone.
    const std::string other = folder + "/other.xml";
    ASSERT_TRUE(writeFileBytes(other, "<MorphableTableOfWaveforms wf0=\"A.mrvwf\" />"));
    EXPECT_TRUE(engine.readWaveformBundleList(other.c_str(), names));
    EXPECT_EQ(names.count(), 0);
    const std::string broken = folder + "/broken.xml";
    ASSERT_TRUE(writeFileBytes(broken, "<WaveformBundle wf0=\"A.mrvwf\""));
    for (const std::string& path : {broken, folder + "/missing.xml"}) {
        ASSERT_TRUE(engine.readWaveformBundleList(gap.c_str(), names));
        EXPECT_FALSE(engine.readWaveformBundleList(path.c_str(), names)) << path;
        EXPECT_EQ(names.count(), 0) << path;
    }
}

TEST(WaveformUpkeep, RealignmentRewritesBundlesInPlaceAndInsideArchives)
{
    FolderEngine engine;
    engine.folder = makeTempDir("realign") + "/Wavetables";
    ASSERT_EQ(runCommand(script() + " make '" + engine.folder + "'"), 0);
    // The fixture's bundles are not aligned yet.
    ASSERT_NE(runCommand(script() + " check '" + engine.folder + "' > /dev/null"), 0);

    // A (plain, two levels down) and B (inside the archive) are rewritten;
    // short files, files longer than one bundle, other files and the
    // archive's other entries stay byte for byte.
    EXPECT_EQ(engine.realignWaveformBundles(), 2);
    std::string report;
    EXPECT_EQ(runCommand(script() + " check '" + engine.folder + "'", &report), 0) << report;

    EXPECT_EQ(engine.realignWaveformBundleFolder((engine.folder + "/None").c_str()), 0);
}
