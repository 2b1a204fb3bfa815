// Release preparation through the command-line authoring tool: a Halvora
// patch library made by python3 is converted in a copy beside it, each patch
// compared with GNU sed's rewrite of the same file; library folders are
// packed into an archive beside them.
#include "DiskQueries.h"
#include "LibraryPacking.h"
#include "RenderCommands.h"
#include "SimpleString.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace patch_library {

using render_commands::runJoined;

// Patches of the old format: several matches on a line (only the first of
// each is changed), both old cutoff values, a last line without newline.
const char kMakePatches[] = R"(
import os, sys
root = sys.argv[1]
os.makedirs(os.path.join(root, 'Pads'), exist_ok=True)
patch = ('<?xml version="1.0" encoding="ISO-8859-1"?>\n'
         '<OstrelPart name="A" other="OstrelPart">\n'
         '  <layer pbcut="41a80000" pbup="40000000" x="pbup=" />\n'
         '  <layer pbcut="41f80000" pbdn="1" pbup="3f800000" />\n'
         '  <layer pbup="3f800000" />\n'
         '</OstrelPart>')
for name in ['Lead.prt_hlv', 'Pads/Warm.prt_hlv', 'Pads/Cold.prt_hlv', 'Pads/odd.xprt_hlv']:
    with open(os.path.join(root, name), 'w', encoding='latin-1') as f:
        f.write(patch.replace('"A"', '"%s"' % name))
with open(os.path.join(root, 'notes.txt'), 'w') as f:
    f.write('OstrelPart pbup=\n')
)";

// Without the g flag each expression changes one match per line. The deletions must come before
// the insertion: the other way round, a line such as <layer pbup="3f800000" /> would gain
// pbcut="41f80000" and lose it again to the second deletion. The outer single quotes keep the
// shell from eating the double quotes.
const char kSedScript[] = "-e 's/OstrelPart/LumiverPart/' -e 's/pbcut=\"41a80000\"//' "
                          "-e 's/pbcut=\"41f80000\"//' -e 's/pbup=/pbcut=\"41f80000\" pbup=/'";

} // namespace patch_library

TEST(PatchLibrary, AFactoryLibraryIsConvertedBesideItAndMatchesSed)
{
    using namespace patch_library;
    SimpleString base;
    // The library has to lie under the folder the tool itself searches, because the first
    // conversion below names no library on its command line.
    halvoraPatchesFolder(base);
    const std::string library = std::string(base.text()) + "/Factory/Lumiver Library";
    const std::string converted = library + " CONVERTED";
    const std::string work = brastel::test::makeTempDir("patchlibrary");
    ASSERT_TRUE(brastel::test::writeFileBytes(work + "/make.py", kMakePatches));
    // Both paths are quoted for the shell, as the library's name holds a space. The script creates
    // the library folder along with Pads, so nothing has to exist beforehand.
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + work + "/make.py' '" + library + "'"), 0);
    const std::string author = BRASTEL_AUTHOR;
    int status = -1;
    const std::string said = runJoined(author + " convert-patch-library", &status);
    EXPECT_EQ(status, 0) << said;
    // Four patches are written but three are counted: Pads/odd.xprt_hlv does not have the exact
    // extension, and notes.txt is no patch.
    EXPECT_NE(said.find("Notice: Done.  Converted 3 patch files in new folder " + converted), std::string::npos)
        << said;

    // The names carry no extension because it differs on the two sides: .prt_hlv in the library,
    // .prt_lmv in the converted folder.
    for (const char* name : {"Lead", "Pads/Warm", "Pads/Cold"}) {
        const std::string original = library + "/" + name + ".prt_hlv";
        const std::string copy = work + "/sed.txt";
        // sed -i edits in place, so it works on a scratch copy, which each round overwrites; run
        // on the original it would spoil the check below that the library is unchanged.
        ASSERT_EQ(brastel::test::runCommand("cp '" + original + "' '" + copy + "' && sed -i " + kSedScript + " '" +
                                            copy + "'"),
                  0);
        const std::string rewritten = brastel::test::readFileBytes(converted + "/" + name + ".prt_lmv");
        EXPECT_EQ(rewritten, brastel::test::readFileBytes(copy)) << name;
        // Deleting pbcut="41a80000" leaves the spaces on both sides of it, hence two after
        // "<layer". The new cutoff goes before the first pbup= and the one inside x stays. This
        // literal also catches a case the comparison above would pass: both files reading as
        // empty.
        EXPECT_NE(rewritten.find("<layer  pbcut=\"41f80000\" pbup=\"40000000\" x=\"pbup=\" />"), std::string::npos);
        EXPECT_FALSE(existsOnDisk((converted + "/" + name + ".prt_hlv").c_str())) << name;
        // The library itself is untouched.
        EXPECT_NE(brastel::test::readFileBytes(original).find("OstrelPart"), std::string::npos);
    }
    // A longer extension ending in prt_hlv is copied but neither rewritten nor renamed.
    EXPECT_EQ(brastel::test::readFileBytes(converted + "/Pads/odd.xprt_hlv"),
              brastel::test::readFileBytes(library + "/Pads/odd.xprt_hlv"));
    // The text holds both strings the rewrite looks for, so it shows that files are chosen by
    // extension and not by content.
    EXPECT_EQ(brastel::test::readFileBytes(converted + "/notes.txt"), "OstrelPart pbup=\n");

    // A second run would mix old and new results: refused until removed.
    const std::string again = runJoined(author + " convert-patch-library", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(again.find("Notice: Cannot proceed: You must remove this folder, then try again:  " + converted),
              std::string::npos)
        << again;
    // The refusal leaves the first run's result in place.
    EXPECT_TRUE(existsOnDisk((converted + "/Lead.prt_lmv").c_str()));

    const std::string missing = runJoined(author + " convert-patch-library --library Nowhere", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(missing.find("Notice: Cannot find Nowhere patch library under " + std::string(base.text())),
              std::string::npos)
        << missing;
    // The two library folders lie outside the work folder and need removing by name. A converted
    // folder left behind would make the next conversion under the same base refuse.
    brastel::test::runCommand("rm -rf '" + library + "' '" + converted + "' '" + work + "'");
}

TEST(PatchLibrary, TheTagCheckReadsTheIndexOfTheFoldersPlace)
{
    PackTagIndexes indexes;
    // The addresses are made up and distinct, so a mixed-up index shows. They serve only for
    // comparing pointers; nothing may read through them.
    indexes.patches = reinterpret_cast<Index*>(0x10);
    indexes.multis = reinterpret_cast<Index*>(0x20);
    indexes.instruments = reinterpret_cast<Index*>(0x30);
    struct Case {
        const char* folder;
        Index* index;
    };
    // The instruments index belongs to the folder named Soundsources. A null index means that no
    // tag check applies.
    const Case cases[] = {
        {"/d/Patches/Factory/Lib", indexes.patches},
        {"/d/Multis/Factory/Lib", indexes.multis},
        {"/d/Soundsources/Factory/Lib", indexes.instruments},
        {"/d/Patches", nullptr},  // the folder itself, not below it
        {"/d/Samples/Lib", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tagIndexForFolder(c.folder, indexes), c.index) << c.folder;
}

TEST(PatchLibrary, PackingOutsideTheIndexedFoldersSkipsTheTagCheck)
{
    using patch_library::runJoined;
    const std::string dir = brastel::test::makeTempDir("packing");
    const std::string folder = dir + "/Strings Library";
    brastel::test::runCommand("mkdir -p '" + folder + "/AudioFiles' && printf 'abc' > '" + folder +
                              "/AudioFiles/notes.txt'");
    const std::string author = BRASTEL_AUTHOR;
    int status = -1;
    // Without --yes the question is answered Cancel, which ends in status 1 and must leave no
    // archive behind.
    const std::string declined = runJoined(author + " pack '" + folder + "'", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(declined.find("Proceed? Pack folder " + folder + "? \nAnswered Cancel"), std::string::npos) << declined;
    EXPECT_FALSE(existsOnDisk((folder + ".db").c_str()));

    const std::string said = runJoined(author + " pack '" + folder + "' --yes", &status);
    EXPECT_EQ(status, 0) << said;
    // The temporary folder lies under none of the three indexed places, so neither a report nor a
    // warning may appear.
    EXPECT_EQ(said.find("Report:"), std::string::npos) << said;
    EXPECT_EQ(said.find("Notice: Warning"), std::string::npos) << said;
    EXPECT_NE(said.find("Packing finished successfully."), std::string::npos) << said;
    ASSERT_TRUE(existsOnDisk((folder + ".db").c_str()));
    EXPECT_FALSE(existsOnDisk((folder + ".toc").c_str()));
    EXPECT_FALSE(existsOnDisk((folder + ".tdb").c_str()));
    // The archive holds the folder's entries (as the product reads it).
    EXPECT_EQ(brastel::test::runCommand("grep -q notes.txt '" + folder + ".db'"), 0);
    brastel::test::runCommand("rm -rf '" + dir + "'");
}
