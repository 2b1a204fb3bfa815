// The routing curve file: its exact text, checked by xmllint, and files written by
// python3 (struct-packed bits, decimal text, missing and unreadable values) read back
// as python says they must. Cluster files count their controls.
#include "CustomPresetFiles.h"
#include "CurvePointList.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;

// Checks the text form of routing curves and of control clusters from both sides. Curves written
// by curveText are compared as exact text and parsed again, while curves made by a python3 script
// are read from disk as raw bytes and compared with the points the script prints. The parsers
// report a count, with -1 for text they can't take, so an empty but valid cluster (0) stays
// distinct from a rejected one.
std::string curveFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// python3 writes the file and prints the points a reader must take.
std::vector<std::pair<float, float>> pythonCurve(const std::string& path, const std::string& arguments)
{
    std::string out;
    const std::string command = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/curve_file.py") +
                                "' '" + path + "' " + arguments;
    // A non-fatal check is needed because ASSERT macros can't be used in a function that returns a
    // value. If the script fails, the caller's check on the number of points stops the case.
    EXPECT_EQ(runCommand(command, &out), 0) << command << "\n" << out;
    std::vector<std::pair<float, float>> points;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto comma = line.find(',');
        // Output lines without a comma are skipped, so only "x,y" lines become points.
        if (comma != std::string::npos)
            points.emplace_back(std::stof(line.substr(0, comma)), std::stof(line.substr(comma + 1)));
    }
    return points;
}

} // namespace

TEST(CustomPresetFiles, AStraightCurveIsWrittenByteForByteAndXmllintFindsItWellFormed)
{
    CurvePointList straight;
    straight.addPoint(0.0f, 0.0f);
    straight.addPoint(1.0f, 1.0f);
    const std::string text = presetfiles::curveText(straight);
    // Values are written as the hex bits of a float: 1.0f has the bits 3f800000, and 0.0f is a
    // plain "0". The double spaces and the space after the last newline are part of the expected
    // text.
    EXPECT_EQ(text, "<Curve  X0=\"0\"  Y0=\"0\"  X1=\"3f800000\"  Y1=\"3f800000\" >\n</Curve>\n ");

    const std::string path = makeTempDir("curvefile") + "/crv_straight.xml";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes it
    // before xmllint opens the path.
    std::ofstream(path, std::ios::binary) << text;
    std::string out;
    EXPECT_EQ(runCommand("xmllint --noout '" + path + "'", &out), 0) << out;
}

TEST(CustomPresetFiles, TheWriterKeepsAtMost99Points)
{
    CurvePointList many;
    // Each point gets its own x, i / 149, so the comparison below shows that the first 99 points
    // are kept and not some other 99.
    for (int i = 0; i < 150; ++i)
        many.addPoint(float(i) / 149.0f, 0.5f);
    CurvePointList back;
    ASSERT_EQ(presetfiles::parseCurveText(presetfiles::curveText(many).c_str(), back), 99);
    // Exact equality is right here, since writing the bits and reading them back loses nothing.
    for (int i = 0; i < 99; ++i)
        EXPECT_EQ(back.pointAt(i)->x, many.pointAt(i)->x) << i;
}

TEST(CustomPresetFiles, FilesWrittenByPythonLoadAsTheyMust)
{
    const std::string folder = makeTempDir("curvefile");
    const struct {
        const char* name;
        const char* arguments;
        // A missing X ends the list: dropping X3 from 7 points leaves points 0 to 2, so 3. A
        // missing Y doesn't: dropping Y2 from 5 still gives 5. Unreadable values also keep their
        // point, and 120 points are cut to 99.
        int points;
    } cases[] = {
        {"ninety-nine", "99", 99},
        {"hundred-twenty", "120", 99},
        {"missing-x3", "7 --drop X3", 3},
        {"missing-y2", "5 --drop Y2", 5},
        {"decimal", "6 --decimal", 6},
        {"garbage", "4 --garbage X1 --garbage Y2", 4},
        {"one-point", "1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/crv_" + c.name + ".xml";
        const auto expected = pythonCurve(path, c.arguments);
        // Checks the script against the table first, so that a wrong script isn't mistaken for a
        // wrong parser and the indexing below stays in range.
        ASSERT_EQ(int(expected.size()), c.points);
        std::string out;
        EXPECT_EQ(runCommand("xmllint --noout '" + path + "'", &out), 0) << out;
        CurvePointList read;
        ASSERT_EQ(presetfiles::parseCurveText(curveFileText(path).c_str(), read), c.points);
        for (int p = 0; p < c.points; ++p) {
            // The expected values came through printed decimal text, so a few units in the last
            // place are allowed.
            EXPECT_FLOAT_EQ(read.pointAt(p)->x, expected[std::size_t(p)].first) << p;
            EXPECT_FLOAT_EQ(read.pointAt(p)->y, expected[std::size_t(p)].second) << p;
        }
    }
}

TEST(CustomPresetFiles, ValuesAreBitsInHexOrDecimalTextAndNothingElse)
{
    const struct {
        const char* text;
        // The refused texts include nine hex digits, trailing letters, a signed hex value, and the
        // bit patterns of a NaN (7fc00000) and of infinity (7f800000). Upper and lower case hex
        // are both read.
        bool read;
        float value;
    } cases[] = {
        {"0", true, 0.0f},           {"3f800000", true, 1.0f},  {"3F000000", true, 0.5f},
        {"0.25", true, 0.25f},       {".5", true, 0.5f},        {"", false, 0.0f},
        {"3f8000000", false, 0.0f},  {"zz", false, 0.0f},       {"1.5x", false, 0.0f},
        {"7fc00000", false, 0.0f},   {"7f800000", false, 0.0f}, {"-3f800000", false, 0.0f},
    };
    for (const auto& c : cases) {
        // A value that no case expects, which shows that a refused text leaves the output variable
        // untouched.
        float v = -7.0f;
        EXPECT_EQ(presetfiles::readCurveValue(c.text, v), c.read) << c.text;
        EXPECT_EQ(v, c.read ? c.value : -7.0f) << c.text;
    }
    CurvePointList none;
    EXPECT_EQ(presetfiles::parseCurveText("not xml at all <", none), -1);
    EXPECT_EQ(presetfiles::parseCurveText("", none), -1);
    // The first element counts whatever its name.
    EXPECT_EQ(presetfiles::parseCurveText("<Other X0=\"0\" Y0=\"3f800000\" />", none), 1);
    // The list that went through two refused texts now holds the single point, whose Y bits
    // 3f800000 are 1.0.
    EXPECT_EQ(none.pointAt(0)->y, 1.0f);
}

TEST(CustomPresetFiles, AClusterCountsItsControlIndicesAndAnyOtherTextIsNoCluster)
{
    const struct {
        const char* text;
        // Only indices of existing control slots count: of CP3, CP71, CP72 and CP999 the first two
        // do, giving 2. Another root element, cut-off XML and empty text all give -1.
        int controls;
    } clusters[] = {
        {"<CustomControls CP0=\"4\" CP1=\"9\" />", 2},
        {"<CustomControls />", 0},
        {"<CustomControls CP3=\"1\" CP71=\"0\" CP72=\"5\" CP999=\"1\" />", 2},
        {"<Curve X0=\"0\" />", -1},
        {"<CustomControls CP0=\"1\"", -1},
        {"", -1},
    };
    for (const auto& c : clusters)
        EXPECT_EQ(presetfiles::clusterControlCount(c.text), c.controls) << c.text;
}
