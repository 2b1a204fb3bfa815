// Rankings read from hand-written files. The process-wide list is loaded once
// per process, so its cases run in child copies of this binary.
#include "EffectUnit.h"
#include "ParameterRankings.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

using brastel::test::makeTempDir;
using brastel::test::ownExecutable;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::writeFileBytes;

namespace {

struct Answer {
    int parameter;
    int value;
};

// The integer starts at -99, a value absent from the test files, so a -99 in the answer means the
// list did not write to it.
Answer ask(const ParameterRankingList& list, const char* effect, int rank)
{
    int value = -99;
    const int parameter = list.rankedParameter(SimpleString(effect), rank, &value);
    return {parameter, value};
}

// EXPECT is used because the ASSERT macros return without a value and cannot be used in a function
// that returns a string.
std::string writeRankings(const std::string& text)
{
    const std::string path = makeTempDir("rank") + "/ParameterRankings.xml";
    EXPECT_TRUE(writeFileBytes(path, text));
    return path;
}

// The p attributes name parameters counted from 1, while the answers count from 0. The m
// attributes use the file's numbering too: for "Imager", p1="3" answers parameter 2 with the
// integer from m3, which is 12.
const char* const kRankings =
    "<rankings>\n"
    "<fx effect=\"Tube Limiter\" />\n"
    "<pc effect=\"Imager\" p1=\"5\" />\n"
    "<fx effect=\"Imager\" p1=\"3\" p2=\"8\" p3=\"17\" p4=\"0\" m3=\"12\" m8=\"-4\" m16=\"9\" />\n"
    "<fx effect=\"imager\" p1=\"1\" />\n"
    "<note effect=\"Gate Expander\" p1=\"2\" />\n"
    "<fx p1=\"4\" />\n"
    "<fx effect=\"Wah-Wah\" p1=\"16\" m16=\"77\"><extra /></fx>\n"
    "</rankings>\n";

} // namespace

TEST(ParameterRankings, RecordsDefaultsCaseAndOrder)
{
    ParameterRankingList list;
    ASSERT_TRUE(list.load(SimpleString(writeRankings(kRankings).c_str())));
    // The four are "Tube Limiter", both spellings of "Imager" and "Wah-Wah". A repeated name is
    // stored as its own entry, although lookups stop at the first.
    EXPECT_EQ(list.count(), 4);  // "pc", other elements and "fx" without "effect" are skipped

    struct Case {
        const char* effect;
        int rank, parameter, value;
    };
    // Rank n reads attribute p(n + 1). For "Imager", p4="0" at rank 3 becomes -1, and an effect
    // without an entry gets its rank back as the parameter.
    const Case cases[] = {
        {"Tube Limiter", 2, 2, 0},    // only "effect": p3 defaults to 3, integers to 0
        {"Tube Limiter", 0, 0, 0},
        {"TUBE LIMITER", 3, 3, 0},    // names match without regard to case
        {"Imager", 0, 2, 12},         // the first of two matching entries answers
        {"Imager", 1, 7, -4},
        {"Imager", 2, 16, -99},       // outside 0..15: the integer is left alone
        {"Imager", 3, -1, -99},
        {"Imager", 4, 4, -99},        // rank 4 returns 4
        {"Imager", -1, -1, -99},
        {"Gate Expander", 1, 1, -99}, // not an "fx" element
        {"Wah-Wah", 0, 15, 77},
        {"Unknown", 2, 2, -99},
    };
    for (const Case& c : cases) {
        const Answer a = ask(list, c.effect, c.rank);
        EXPECT_EQ(a.parameter, c.parameter) << c.effect << " " << c.rank;
        EXPECT_EQ(a.value, c.value) << c.effect << " " << c.rank;
    }
    // A caller that does not want the integer may pass null.
    EXPECT_EQ(list.rankedParameter(SimpleString("Imager"), 0, nullptr), 2);
}

TEST(ParameterRankings, CarriageReturnsArchivesAndBadFiles)
{
    // Line ends of carriage return and line feed occur between the attributes here, not just
    // between elements.
    ParameterRankingList crlf;
    ASSERT_TRUE(crlf.load(SimpleString(
        writeRankings("<r>\r\n<fx\r\n effect=\"EZ-Verb\"\r\n p2=\"6\" m6=\"3\" />\r\n</r>\r\n").c_str())));
    EXPECT_EQ(ask(crlf, "EZ-Verb", 1).parameter, 5);
    EXPECT_EQ(ask(crlf, "EZ-Verb", 1).value, 3);

    // Inside a packed-folder archive.
    const std::string root = makeTempDir("rankdb");
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/src/Parameter Rankings'"), 0);
    ASSERT_TRUE(writeFileBytes(root + "/src/Parameter Rankings/ParameterRankings.xml",
                               "<r><fx effect=\"Flanger\" p1=\"7\" m7=\"2\" /></r>"));
    ASSERT_EQ(runCommand(brastel::test::systemPython() + " '" + brastel::test::sourcePath("tools/dbarchive.py") +
                         "' pack '" + root + "/src' '" + root + "/Defaults.db'"),
              0);
    ParameterRankingList packed;
    // On disk there is a Defaults.db and no Defaults folder. The path goes through the archive as
    // if it were a folder, and load has to find the file inside.
    ASSERT_TRUE(packed.load(SimpleString((root + "/Defaults/Parameter Rankings/ParameterRankings.xml").c_str())));
    EXPECT_EQ(ask(packed, "flanger", 0).parameter, 6);
    EXPECT_EQ(ask(packed, "flanger", 0).value, 2);

    // An empty file, a tag that is not closed and plain text must each make load return false and
    // leave no entries behind.
    for (const char* bad : {"", "<r><fx effect=\"A\" </r>", "not xml at all"}) {
        ParameterRankingList list;
        EXPECT_FALSE(list.load(SimpleString(writeRankings(bad).c_str()))) << bad;
        EXPECT_EQ(list.count(), 0);
    }
    ParameterRankingList missing;
    EXPECT_FALSE(missing.load(SimpleString((root + "/none.xml").c_str())));
}

namespace {

// Runs this same binary again with just the child test selected. The variable is set for that
// command alone, and both output streams go to child.txt in the data folder. The result is nonzero
// if the child's assertions fail.
int runChild(const std::string& dataDir)
{
    return runCommand("BRASTEL_RANKING_CHILD_DATA='" + dataDir + "' '" + ownExecutable() +
                      "' --gtest_also_run_disabled_tests"
                      " --gtest_filter=ParameterRankingsChild.DISABLED_AskThreeTimes > '" +
                      dataDir + "/child.txt' 2>&1");
}

// A unit that supplies nothing but its name, which is what the ranking is looked up by.
class NamedUnit : public EffectUnit {
public:
    NamedUnit() : EffectUnit(6) {}
    int getEffectName(char* text) override
    {
        std::snprintf(text, kEffectTextSize, "Tube Limiter");
        return 1;
    }
};

int countOf(const std::string& text, const std::string& pattern)
{
    int n = 0;
    // The search resumes one character after each match, so overlapping matches count as well.
    for (size_t pos = text.find(pattern); pos != std::string::npos; pos = text.find(pattern, pos + 1))
        ++n;
    return n;
}

} // namespace

// The child: asks the process-wide list and prints the answers.
TEST(ParameterRankingsChild, DISABLED_AskThreeTimes)
{
    // The DISABLED_ prefix keeps this test out of a normal run. If it is started without the
    // variable, it stops here.
    const char* data = std::getenv("BRASTEL_RANKING_CHILD_DATA");
    ASSERT_NE(data, nullptr);
    // Must come before the first question below, because that one loads the list and later changes
    // of the folder would have no effect in this process.
    setenv("XDG_DATA_HOME", data, 1);
    NamedUnit unit;
    for (int i = 0; i < 3; ++i) {
        int value = -99;
        const int parameter = rankedParameterOfUnit(unit, 2, &value);
        std::printf("answer %d %d\n", parameter, value);
    }
}

TEST(ParameterRankings, TheProcessListLoadsOnceFromTheProductDefaults)
{
    // No file: the rank comes back, the integer is untouched, one log line.
    const std::string empty = makeTempDir("nofile");
    // The marker file has to exist before the child starts, since the check below reads the log
    // the child leaves.
    ASSERT_EQ(runCommand("mkdir -p '" + empty + "/Quillmont' && touch '" + empty +
                         "/Quillmont/DiagnosticsEnabled.txt'"),
              0);
    ASSERT_EQ(runChild(empty), 0) << readFileBytes(empty + "/child.txt");
    EXPECT_EQ(countOf(readFileBytes(empty + "/child.txt"), "answer 2 -99\n"), 3);
    // Three questions but a single log line: the failed load is remembered and not tried again on
    // each call.
    EXPECT_EQ(countOf(readFileBytes(empty + "/Quillmont/QuillmontLogFile.txt"),
                      "Cannot find  param ranking priority file"),
              1);

    // The product's file, through a linked MORVA folder.
    const std::string data = makeTempDir("withfile");
    const std::string shared = makeTempDir("shared");
    ASSERT_EQ(runCommand("mkdir -p '" + shared + "/Brastel/Defaults/Parameter Rankings'"), 0);
    ASSERT_TRUE(writeFileBytes(shared + "/Brastel/Defaults/Parameter Rankings/ParameterRankings.xml",
                               "<r><fx effect=\"tube limiter\" p3=\"5\" m5=\"42\" /></r>"));
    // The data folder holds just a symbolic link, so the child must follow it to reach the file in
    // the shared folder.
    ASSERT_EQ(runCommand("mkdir -p '" + data + "/Quillmont' && ln -s '" + shared + "' '" + data +
                         "/Quillmont/MORVA'"),
              0);
    ASSERT_EQ(runChild(data), 0) << readFileBytes(data + "/child.txt");
    // Rank 2 reads p3="5", which is parameter 4, and m5 gives 42. The lower-case name in the file
    // still matches the unit's name.
    EXPECT_EQ(countOf(readFileBytes(data + "/child.txt"), "answer 4 42\n"), 3);
}
