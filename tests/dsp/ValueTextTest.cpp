/*
 * Checks the helpers that turn control values into text, frequencies and rate factors, plus a
 * rectified sine and a zero-crossing detector. Table cases put the failing input into the message.
 * Number formatting goes through fixedText, which runs the formatter in a guarded buffer and
 * returns the text for comparison.
 */
#include "ValueText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string fixedText(int decimals, float value)
{
    // Guard bytes after the documented size catch any write past it.
    char text[kFixedDecimalsTextSize + 8];
    std::memset(text, '#', sizeof text);
    formatFixedDecimals(text, decimals, value);
    for (size_t i = kFixedDecimalsTextSize; i < sizeof text; ++i)
        EXPECT_EQ(text[i], '#') << "wrote past the text for " << value;
    EXPECT_LT(std::strlen(text), static_cast<size_t>(kFixedDecimalsTextSize));
    return text;
}

} // namespace

TEST(ValueText, FormatFixedDecimals)
{
    const struct {
        int decimals;
        float value;
        const char* text;
    } cases[] = {
        {2, 0.0f, "0.00"},      {2, 0.001f, "0.00"},       {2, -0.001f, "-0.00"},   {2, 3.52f, "3.52"},
        {2, 1e9f, " Huge!  "},  {0, 5.3f, "5."},           {2, 1.234f, "1.23"},     {2, 12.345f, "12.3"},
        {2, 123.4f, "123."},    {2, -12.5f, "-12.5"},      {2, 1.999f, "2.00"},     {3, 0.1239f, "0.124"},
        {2, -1e8f, " Huge!  "}, {4, 9999999.0f, "9999999."}, {1, -999999.0f, "-999999."},
        {6, 1.5f, "1.500000"},  {2, 99.996f, "100."},
        // Integer parts with more digits than the text holds.
        {2, 12345678.0f, " Huge!  "}, {2, -1234567.0f, " Huge!  "},
        {2, std::numeric_limits<float>::quiet_NaN(), " Huge!  "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fixedText(c.decimals, c.value), c.text) << c.value << " with " << c.decimals;
}

// The returned text is dropped here; the checks are the guard bytes and the length test inside
// fixedText.
TEST(ValueText, FormatFixedDecimalsNeverRunsPastItsText)
{
    for (int decimals : {-3, 0, 2, 8, 12, 40})
        for (float v : {0.0f, -1.0f, 99999999.0f, -9999999.0f, 1234567.0f, -123456.7f, 3.0e7f, 0.5f})
            fixedText(decimals, v);
}

TEST(ValueText, NoteToFrequency)
{
    // Note 57 is the reference and 12 notes double the frequency. Note 56 is reached as 11
    // semitones above note 45, 220 * 1.88775; note 0 is five octaves below 57 plus three
    // semitones, about 16.35.
    const struct {
        int note;
        float hz;
    } cases[] = {{57, 440.0f}, {69, 880.0f}, {81, 1760.0f}, {33, 110.0f}, {45, 220.0f},
                 {58, 440.0f * 1.05946f}, {70, 880.0f * 1.05946f}, {56, 220.0f * 1.88775f},
                 {93, 3520.0f}, {21, 55.0f}, {9, 27.5f}, {0, 440.0f / 32.0f * 1.18921f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(noteToFrequency(c.note), c.hz) << c.note;
    EXPECT_FLOAT_EQ(noteToFrequencyAt(57, 415.0f), 415.0f);
    EXPECT_FLOAT_EQ(noteToFrequencyAt(45, 415.0f), 207.5f);
    // Extreme notes stay defined.
    EXPECT_EQ(noteToFrequency(std::numeric_limits<int>::min()), 0.0f);
    EXPECT_TRUE(std::isinf(noteToFrequency(std::numeric_limits<int>::max())));
}

TEST(ValueText, RateFactorKnob)
{
    // Two straight lines meet at knob 0.5: 0.125 + 1.75 * knob below and 1 + 14 * (knob - 0.5)
    // above, so 0.75 gives 4.5. Close to the middle the factor is held at 1, where 0.5005 on the
    // line would give 1.007.
    const struct {
        float knob, factor;
    } cases[] = {{0.5f, 1.0f}, {0.75f, 4.5f}, {0.25f, 0.5625f}, {0.0f, 0.125f}, {1.0f, 8.0f}, {0.5005f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(knobToRateFactor(c.knob), c.factor) << c.knob;
    EXPECT_FLOAT_EQ(rateFactorToKnob(4.5f), 0.75f);
    EXPECT_FLOAT_EQ(rateFactorToKnob(1.0005f), 0.5f);
    EXPECT_FLOAT_EQ(rateFactorToKnob(0.5625f), 0.25f);
    EXPECT_FLOAT_EQ(rateFactorToKnob(8.0f), 1.0f);
}

TEST(ValueText, KnobEndsAndOffText)
{
    EXPECT_EQ(knobLowThreshold(), 0.004f);
    EXPECT_EQ(knobHighThreshold(), 0.996f);
    // The comparisons are strict: a knob exactly on a threshold is not at its end.
    EXPECT_TRUE(isKnobAtLowEnd(0.0039f));
    EXPECT_FALSE(isKnobAtLowEnd(0.004f));
    EXPECT_TRUE(isKnobAtHighEnd(0.9961f));
    EXPECT_FALSE(isKnobAtHighEnd(0.996f));
    // The x filling shows that four bytes are written, the letters and the terminator.
    char text[8] = "xxxxxxx";
    writeOffText(text);
    EXPECT_STREQ(text, "OFF");
    EXPECT_EQ(text[4], 'x');
}

TEST(ValueText, HalfAngleSine)
{
    for (float x : {0.0f, 0.25f, 0.5f, 1.0f, 1.5f, -0.3f})
        EXPECT_NEAR(halfAngleSine(x), std::fabs(std::sin(3.14159265f * x / 2.0f)), 1e-6f) << x;
}

TEST(ValueText, DenseZeroCrossings)
{
    std::vector<float> alternating(200);
    for (size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = (i % 2) ? 1.0f : -1.0f;
    EXPECT_TRUE(hasDenseZeroCrossings(alternating.data(), 200));
    // A hundred alternating samples cross far more often than a quarter of their count, so the
    // false comes from the short length.
    EXPECT_FALSE(hasDenseZeroCrossings(alternating.data(), 100));
    std::vector<float> slow(200);
    for (size_t i = 0; i < slow.size(); ++i)
        slow[i] = std::sin(0.05f * i);
    EXPECT_FALSE(hasDenseZeroCrossings(slow.data(), 200));
    // Zeros neither count nor change the reference: 0, -1, 0, 1, ... crosses
    // at every non-zero sample.
    std::vector<float> withZeros(400);
    for (size_t i = 0; i < withZeros.size(); ++i)
        withZeros[i] = (i % 2) ? ((i / 2) % 2 ? 1.0f : -1.0f) : 0.0f;
    EXPECT_TRUE(hasDenseZeroCrossings(withZeros.data(), 400));
    // More than count / 4 crossings are needed: 26 of 104 is not enough, 27 is.
    for (int flips : {26, 27}) {
        std::vector<float> buffer(104);
        for (int i = 0; i < 104; ++i) {
            // k stops at flips - 1, so the sign alternates over the first flips samples and then
            // holds. Sample 0 is -1 and already crosses the positive reference, which makes
            // exactly flips crossings.
            const int k = i < flips ? i : flips - 1;
            buffer[i] = (k % 2) ? 1.0f : -1.0f; // the reference starts positive
        }
        EXPECT_EQ(hasDenseZeroCrossings(buffer.data(), 104), flips == 27) << flips;
    }
}
