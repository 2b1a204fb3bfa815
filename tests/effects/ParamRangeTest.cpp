/*
 * Checks the curves that map a position between 0 and 1 to a parameter value and back. One test
 * writes a table of cases to a file, lets a Python script compute the answers and compares them
 * bit for bit; the other checks points that can be worked out by hand. The conversion back takes
 * the value by reference and may clamp it, so both tests look at the variable again after the
 * call.
 */
#include "ParamRange.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Gives the bit pattern as eight hex digits, so floats pass through text without rounding and 0
// differs from -0. memcpy is the defined way to read the bits; the buffer holds eight digits and
// the terminator.
std::string hexOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[9];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// x is the position given to toValue and v the value given to toNormalized; the two are
// independent. lo may be greater than hi, which makes a falling range.
struct Case {
    uint32_t type;
    float lo, hi, x, v;
};

// Every curve type over the ranges its users give it, at its exact points
// (0, 0.5, 1), between them and outside the range.
const Case kCases[] = {
    {0, 0.0f, 1.0f, 0.3f, 0.3f},     {0, 15.0f, -15.0f, 0.25f, 20.0f}, {0, 15.0f, -15.0f, 0.9f, -20.0f},
    {0, -12.0f, 12.0f, 0.7f, 3.5f},  {1, 0.25f, 3.7f, 0.5f, 5.0f},     {1, 0.25f, 3.7f, 0.0f, 0.1f},
    {1, 1000.0f, 20000.0f, 0.37f, 4321.0f}, {1, 0.0005f, 0.01f, 1.0f, 0.002f},
    {2, 0.0f, 18.0f, 0.52f, 7.0f},   {2, 0.0f, 18.0f, 0.53f, 25.0f},   {2, -12.0f, 12.0f, 0.479f, -13.0f},
    {2, -12.0f, 12.0f, 0.0f, 0.0f},  {3, -40.0f, 12.0f, 0.0f, -1000.0f}, {3, -40.0f, 12.0f, 0.001f, 20.0f},
    {3, -48.0f, 0.0f, 0.6f, -20.0f}, {4, 0.2f, 20.0f, 0.0f, 1000.0f},  {4, 0.2f, 20.0f, 1.0f, 0.1f},
    {4, 0.2f, 20.0f, 0.4f, 3.0f},    {5, 0.1f, 10.0f, 0.5f, 0.05f},    {5, 0.1f, 10.0f, 0.8f, 2.0f},
    {5, 0.1f, 10.0f, 0.2f, -2.0f},   {5, 0.1f, 10.0f, 0.99f, -30.0f},  {6, 1.0f, 100.0f, 0.3f, 40.0f},
    {6, 1.0f, 100.0f, 1.0f, 200.0f}, {7, 0.25f, 4.0f, 0.5f, 1.0f},     {7, 0.25f, 4.0f, 0.2f, 0.5f},
    {7, 0.25f, 4.0f, 0.9f, 3.0f},    {7, 0.25f, 4.0f, 0.0f, 9.0f},     {8, 0.0f, 3.0f, 0.25f, 2.5f},
    {8, 0.0f, 3.0f, 0.75f, 1.0f},    {8, 0.0f, 3.0f, 0.0f, -5.0f},     {8, -20.0f, 10.0f, 0.5f, 11.0f},
    {9, 2.0f, 4.0f, 0.5f, 5.0f},     {12, 2.0f, 4.0f, 0.25f, 1.0f},
};

} // namespace

TEST(ParamRange, EveryCurveTypeMatchesTheIndependentReference)
{
    const std::string dir = brastel::test::makeTempDir("ranges");
    const std::string input = dir + "/cases.txt";
    {
        // The inner scope closes the stream, so the cases are on disk before the script reads
        // them.
        std::ofstream out(input);
        for (const Case& c : kCases)
            out << c.type << ' ' << hexOf(c.lo) << ' ' << hexOf(c.hi) << ' ' << hexOf(c.x) << ' ' << hexOf(c.v)
                << '\n';
    }
    std::string output;
    const std::string command = brastel::test::systemPython() + " '" +
                                brastel::test::sourcePath("tools/fixtures/param_range_reference.py") + "' < '" +
                                input + "'";
    ASSERT_EQ(brastel::test::runCommand(command, &output), 0) << command;
    std::istringstream lines(output);
    // The script must answer in table order, with three words for each case.
    for (const Case& c : kCases) {
        std::string value, clamped, normalized;
        ASSERT_TRUE(lines >> value >> clamped >> normalized);
        SCOPED_TRACE(testing::Message() << "type " << c.type << " over " << c.lo << ".." << c.hi << " x " << c.x
                                        << " v " << c.v);
        const ParamRange range{c.type, c.lo, c.hi};
        EXPECT_EQ(hexOf(range.toValue(c.x)), value);
        // A copy, because the table is const and toNormalized writes the clamped value back.
        float v = c.v;
        const float n = range.toNormalized(v);
        EXPECT_EQ(hexOf(v), clamped);
        EXPECT_EQ(hexOf(n), normalized);
    }
}

TEST(ParamRange, KnownPointsOfTheCurves)
{
    // Type 2 rounds to whole steps: 0.52 * 18 = 9.36 gives 9 and 0.53 * 18 = 9.54 gives 10. Below
    // zero, -12 + 0.479 * 24 = -0.504 gives -1.
    const ParamRange stepped{2, 0.0f, 18.0f};
    EXPECT_EQ(stepped.toValue(0.5f), 9.0f);
    EXPECT_EQ(stepped.toValue(0.52f), 9.0f);
    EXPECT_EQ(stepped.toValue(0.53f), 10.0f);
    EXPECT_EQ((ParamRange{2, -12.0f, 12.0f}.toValue(0.479f)), -1.0f);

    // Position 0 is a separate off value of -1000. Just above it the line starts near the low end:
    // -40 + 0.001 * 52 = -39.948.
    const ParamRange withOff{3, -40.0f, 12.0f};
    EXPECT_EQ(withOff.toValue(0.0f), -1000.0f);
    EXPECT_NEAR(withOff.toValue(0.001f), -39.948f, 1e-4);
    float level = 20.0f;
    EXPECT_EQ(withOff.toNormalized(level), 1.0f);
    EXPECT_EQ(level, 12.0f);  // the caller's variable is clamped
    level = -1000.0f;
    EXPECT_EQ(withOff.toNormalized(level), 0.0f);
    EXPECT_EQ(level, -1000.0f);  // no lower clamp

    const ParamRange reversed{0, 15.0f, -15.0f};
    // 15 + 0.25 * (-30) = 7.5. On this falling range the upper clamp sits at position 0, so 20
    // becomes 15 there.
    EXPECT_EQ(reversed.toValue(0.25f), 7.5f);
    float threshold = 20.0f;
    EXPECT_EQ(reversed.toNormalized(threshold), 0.0f);
    EXPECT_EQ(threshold, 15.0f);

    const ParamRange ends{4, 0.2f, 20.0f};
    // Both end positions give values outside the range. The way back is not symmetrical: 1000
    // returns position 1, but the variable is left at 20.
    EXPECT_EQ(ends.toValue(0.0f), 0.0f);
    EXPECT_EQ(ends.toValue(1.0f), 1000.0f);
    float q = 1000.0f;
    EXPECT_EQ(ends.toNormalized(q), 1.0f);
    EXPECT_EQ(q, 20.0f);

    const ParamRange speed{1, 0.25f, 3.7f};
    // The curve is exponential, so its middle is the geometric mean of the ends, about 0.96, and
    // not the average.
    EXPECT_FLOAT_EQ(speed.toValue(0.5f), std::sqrt(0.25f * 3.7f));
    float fast = 5.0f;
    EXPECT_EQ(speed.toNormalized(fast), 1.0f);
    EXPECT_EQ(fast, 3.7f);

    const ParamRange twoSlope{8, 0.0f, 3.0f};
    // The points fit a slope of 4 up to the middle and 2 after it: 4 * 0.25 = 1 and 2 + 2 * 0.25 =
    // 2.5.
    EXPECT_EQ(twoSlope.toValue(0.25f), 1.0f);
    EXPECT_EQ(twoSlope.toValue(0.75f), 2.5f);
    float v = 2.5f;
    EXPECT_EQ(twoSlope.toNormalized(v), 0.75f);
}
