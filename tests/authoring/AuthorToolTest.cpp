// The command-line authoring tool as a sound designer runs it on a machine
// without a screen: it reads names as the conversions do and checks a
// destination folder, answering through its output and exit status.
#include "ConversionDriver.h"
#include "RenderCommands.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace author_tool {

// Runs the command-line tool as a separate process and holds it to exact output text and exit
// status. Every test goes through author(), which puts the tool's path before the arguments and
// hands the line to runJoined. The arguments are shell text, so names and paths with spaces need
// quotes of their own. The name checks need no files, while the destination and conversion tests
// first build folders below the factory folder.
std::string author(const std::string& arguments, int* status)
{
    return render_commands::runJoined(std::string(BRASTEL_AUTHOR) + " " + arguments, status);
}

} // namespace author_tool

TEST(AuthorTool, ReadsZoneAndSampleNames)
{
    using namespace author_tool;
    int status = -1;
    // Two names in one call are answered in order, one line each. Round robins count from 1 in a
    // name and from 0 in the answer, so rr02 gives 1 and rr1 gives 0. cal1003 and lev0950 are
    // thousandths, 1.0030 and 0.9500; a name without them gets 1.0000 for both.
    std::string said = author("zone-name 36-47-1-127-bn40-rr02-cal1003-lev0950 36-47-1-127-bn40-rr1", &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "36-47-1-127-bn40-rr02-cal1003-lev0950: keys 36-47 velocities 1-127 base note 40 round robin 1 "
                    "a440 1.0030 level 0.9500\n"
                    "36-47-1-127-bn40-rr1: keys 36-47 velocities 1-127 base note 40 round robin 0 a440 1.0000 "
                    "level 1.0000");
    // Without a bn field the name is refused, and the refusal turns the exit status to 1.
    said = author("zone-name 36-47-1-127-rr01", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "EXS zone has erroneous values: 36-47-1-127-rr01; skipping it.");

    // A bad round robin is only a warning: 00 falls back to index 0, the line for the file still
    // follows and the status stays 0.
    said = author("kit-name xOH-Kick_1-aa-001_127-00.wav", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(said, "Warning: invalid round robin number 00.wav; must be 01 or larger\n"
                    "xOH-Kick_1-aa-001_127-00.wav: layer Overhead Mics stack Kick_1 velocities 1-127 round robin 0");
    said = author("sample-name --layer OH-Overhead OH-aa-000_005-02.wav", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(said, "OH-aa-000_005-02.wav: layer Overhead velocities 0-5 round robin 1");

    // The second name stops the run: the valid third one gets no line, although the first was
    // already answered.
    said = author("exs-name --folder-name x --sublayers 2 'RR01 x.exs' 'RR62_SL01 x.exs' 'RR01 x.exs'", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "RR01 x.exs: round robin 0 sublayer 1 import mode 1\n"
                    "EXS file contains illegal RR number: RR62_SL01 x.exs");

    // Status 2 marks a wrong call, here a command without names and then an unknown command, as
    // against 1 for a name that is refused.
    said = author("zone-name", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(said.find("usage: brastel-author"), std::string::npos);
    said = author("convert-everything", &status);
    EXPECT_EQ(status, 2);
}

// The tool's data folder is the product's (the test's own data folder).
TEST(AuthorTool, ChecksADestinationAsAConversionDoes)
{
    using namespace author_tool;
    SimpleString factory;
    ConversionDriver::factoryFolder(factory);
    const std::string base = factory.text();
    // One call makes both levels, the library Brass and its category Horns, so the refusal of
    // Brass below cannot come from a missing folder.
    brastel::test::runCommand("mkdir -p '" + base + "/Brass/Horns'");
    int status = -1;
    std::string said = author("destination --folder '" + base + "/Brass'", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, std::string("Error: ") + kDestinationNotCategoryNotice);
    said = author("destination --folder '" + base + "/Brass/Horns'", &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "destination: " + base + "/Brass/Horns\nlibrary: " + base + "/Brass");
    said = author("destination --folder /tmp", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, std::string("Error: ") + kDestinationNotInFactoryNotice);
}

// An instrument folder converted by the tool into a library of the product's
// data folder, then exported by the tool from that library: the exported
// folder holds every recording again (sox's view, byte for byte) and the tags.
TEST(AuthorTool, ConvertsAnInstrumentFolderAndExportsItAgain)
{
    using namespace author_tool;
    const std::string dir = brastel::test::makeTempDir("authorfolder");
    const std::string source = dir + "/Triangle";
    const char* const files[] = {"Open/Close-aa-001_127-01.wav", "Open/Close-aa-001_127-02.wav",
                                 "Muted/Close-aa-001_127-01.aif"};
    // Each recording gets its own pitch, 800, 900 and 1000 Hz, so files swapped on the way would
    // fail the byte comparison.
    double hz = 800.0;
    for (const char* file : files) {
        const std::string path = source + "/" + file;
        brastel::test::runCommand("mkdir -p \"$(dirname '" + path + "')\"");
        const char* type = std::string(file).find(".aif") != std::string::npos ? "aiff" : "wav";
        ASSERT_EQ(brastel::test::runCommand("sox -D -n -r 44100 -c 1 -b 16 -t " + std::string(type) + " '" + path +
                                            "' synth 0.1 sine " + std::to_string(hz)),
                  0);
        hz += 100.0;
    }
    brastel::test::writeFileBytes(source + "/metadata.txt", "Type: Metal\nType: Bright\n");
    SimpleString factory;
    ConversionDriver::factoryFolder(factory);
    const std::string libraryPath = std::string(factory.text()) + "/Orchestra";
    brastel::test::runCommand("mkdir -p '" + libraryPath + "/Percussion'");
    int status = -1;
    std::string said =
        author("convert-instrument-folder '" + source + "' --dest '" + libraryPath + "/Percussion'", &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_NE(said.find("Conversion finished successfully."), std::string::npos) << said;

    const std::string exported = dir + "/Exported";
    // The tool starts anew here, so the export can draw only on what the conversion left on disk.
    // The instrument goes by the name of its source folder.
    said = author("export --library '" + libraryPath + "' --instrument Triangle --to '" + exported + "'", &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(brastel::test::readFileBytes(exported + "/metadata.txt"), "Type: Metal\nType: Bright\n");
    for (const char* file : files) {
        const std::string copy = exported + "/" + file;
        const std::string original = source + "/" + file;
        std::string info[2];
        for (int i = 0; i < 2; ++i) {
            const std::string path = i == 0 ? original : copy;
            // Sample rate and length are compared before the bytes, so a failure shows whether
            // these changed or only other bytes did.
            info[i] = render_commands::runJoined("sox --i -r '" + path + "' && sox --i -s '" + path + "'", &status);
            EXPECT_EQ(status, 0) << info[i];
        }
        EXPECT_EQ(info[0], info[1]) << copy;
        EXPECT_EQ(brastel::test::readFileBytes(copy), brastel::test::readFileBytes(original)) << copy;
    }
    said = author("export --library '" + libraryPath + "' --instrument Nothing --to '" + exported + "'", &status);
    EXPECT_EQ(status, 1) << said;
}
