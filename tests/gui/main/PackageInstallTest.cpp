// The install's own rules, apart from a window: which package paths stay inside,
// how files are counted and asked about, and the sound-source packing that must
// never lose the only copy of a sound.
#include "PackageInstall.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A path passes only if no component of it is empty, "." or "..", and it doesn't start at a root.
// Dots within a longer name are harmless, so "a..b/c.prt_brs" passes. "Pads/../../x" fails because
// it climbs out, and backslash forms of absolute and climbing paths fail too.
TEST(PackageInstall, OnlyPathsThatStayBelowTheirFolderAreContained)
{
    const struct {
        const char* path;
        bool contained;
    } cases[] = {
        {"Lead.prt_brs", true},        {"Pads/Warm.prt_brs", true}, {"a..b/c.prt_brs", true},
        {"../Lead.prt_brs", false},    {"Pads/../../x", false},     {"/etc/passwd", false},
        {"\\\\server\\x", false},      {"Pads//x", false},          {"./x", false},
        {"Pads/.", false},             {"", false},                 {"Pads/", false},
        {"..", false},                 {"a\\..\\b", false},
    };
    // The path is added to the message because all cases share this one expectation.
    for (const auto& c : cases)
        EXPECT_EQ(packageinstall::isContainedPath(c.path), c.contained) << c.path;
}

TEST(PackageInstall, FilesAreCountedByExtensionAndPresetsByTheirFolder)
{
    PackageCounts counts;
    // The calls add up in the same counts object. "library.dat" and "PresetsNot/x.fxp_qdx" must
    // leave every count as it was.
    for (const char* file : {"Patches/A.prt_brs", "Patches/B.prt_xyz", "Multis/S.mlt_brs", "Learn.midiLrn",
                             "Soundsources/Bell/Bell/Bell.zmap", "Soundsources/Bell/Bell/a.wav",
                             "Presets/Effects/Warm.fxp_qdx", "Extra/Presets/Racks/R.rack", "library.dat",
                             "PresetsNot/x.fxp_qdx"})
        packageinstall::countPackageFile(file, counts);
    // "B.prt_xyz" counts beside "A.prt_brs", so a patch need not end in "_brs".
    EXPECT_EQ(counts.patches, 2);
    EXPECT_EQ(counts.multis, 1);
    EXPECT_EQ(counts.learnTemplates, 1);
    // Bell.zmap and the a.wav beside it make one sound source, not two.
    EXPECT_EQ(counts.soundSources, 1);
    // These are Warm.fxp_qdx and R.rack: the folder decides, at the top or deeper down, and its
    // name must match whole, which rules out "PresetsNot".
    EXPECT_EQ(counts.presets, 2);
    // The result is what follows the "Presets/" folder, whatever stands before it; a path without
    // that folder gives an empty string.
    EXPECT_EQ(packageinstall::presetSubpath("Extra/Presets/Racks/R.rack"), "Racks/R.rack");
    EXPECT_EQ(packageinstall::presetSubpath("Presets/Effects/Warm.fxp_qdx"), "Effects/Warm.fxp_qdx");
    EXPECT_EQ(packageinstall::presetSubpath("Patches/A.prt_brs"), "");
}

TEST(PackageInstall, TheQuestionNamesOnlyTheKindsThereWithTheirPlurals)
{
    PackageCounts twoAndThree;
    twoAndThree.multis = 2;
    twoAndThree.soundSources = 3;
    // Kinds with a count of zero are left out, and the text is compared exactly, including the two
    // spaces before "Do".
    EXPECT_EQ(packageinstall::installQuestion("X", twoAndThree),
              "This package (X) contains 2 multis, 3 soundsources.  Do you wish to install these?");
    PackageCounts ones;
    ones.patches = 1;
    ones.presets = 1;
    ones.learnTemplates = 1;
    EXPECT_EQ(packageinstall::installQuestion("Y", ones),
              "This package (Y) contains 1 patch, 1 preset, 1 MIDI learn template.  Do you wish to install these?");
    PackageCounts many;
    many.patches = 4;
    many.learnTemplates = 2;
    EXPECT_EQ(packageinstall::installQuestion("Z", many),
              "This package (Z) contains 4 patches, 2 MIDI learn templates.  Do you wish to install these?");
}

// False also when nothing exists at the path, so a removed folder and a plain file look the same
// here.
bool isDirectory(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Three sources take three ways through one packing run: Bell is packed and its folder removed,
// while Choir and Drone must keep theirs.
TEST(PackageInstall, AnUnpackedSoundSourceStaysUnlessItsArchiveHoldsEveryFile)
{
    const std::string installed = brastel::test::makeTempDir("installed-sounds");
    const std::string wave(3000, 'x');
    for (const char* name : {"Bell", "Choir", "Drone"}) {
        const std::string data = installed + "/" + name + "/" + name;
        brastel::test::makeFolders(data);
        ASSERT_TRUE(brastel::test::writeFileBytes(data + "/" + name + ".zmap", "<ZONEMAP/>"));
        ASSERT_TRUE(brastel::test::writeFileBytes(data + "/a.wav", wave));
    }
    // "Choir"'s archive cannot be written (a folder holds its name); "Drone" has a
    // stale archive of other content, which the packer leaves alone without a word.
    brastel::test::makeFolders(installed + "/Choir/Choir.db");
    const std::string stale = installed + "/Drone/Drone.db";
    // Asserted because without this archive Drone would be an ordinary source like Bell, and the
    // checks below would no longer cover a stale one.
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '"
                                        + brastel::test::sourcePath("tools/dbarchive.py") + "' tree '{\"old.txt\": \"x\"}' '"
                                        + stale + "'"),
              0);
    std::string summary;
    const int unpacked = packageinstall::packInstalledSoundSources(installed, summary);
    // The return value counts the sources left unpacked, here Choir and Drone.
    EXPECT_EQ(unpacked, 2);
    EXPECT_FALSE(summary.empty());
    EXPECT_FALSE(isDirectory(installed + "/Bell/Bell"));
    // The bytes are compared as well as the folder, so a source that was emptied or cut short
    // would fail too.
    for (const char* name : {"Choir", "Drone"}) {
        const std::string data = installed + "/" + name + "/" + name;
        EXPECT_TRUE(isDirectory(data)) << name;
        EXPECT_EQ(brastel::test::readFileBytes(data + "/a.wav"), wave) << name;
        EXPECT_EQ(brastel::test::readFileBytes(data + "/" + name + ".zmap"), "<ZONEMAP/>") << name;
    }
    // The packed one holds its files, as an independent reader sees them.
    std::string out;
    // Bell's folder is gone by now, so its archive holds the only copy of the wave.
    EXPECT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '"
                                            + brastel::test::sourcePath("tools/dbarchive.py") + "' cat '" + installed
                                            + "/Bell/Bell.db' a.wav",
                                        &out),
              0);
    EXPECT_EQ(out, wave);
}

} // namespace
