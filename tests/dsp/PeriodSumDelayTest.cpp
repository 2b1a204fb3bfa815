/*
 * Exercises a delay whose length is the sum of several signal periods, kept as whole nanoseconds
 * in a ring with one slot per period. The caller sets the sample rate and the period count, calls
 * reset, then passes process a frequency with each block of 32 samples. Both tests read the sum
 * and the ring index beside the audio.
 */
#include "PeriodSumDelay.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

void fillBlock(SignalBlock& block, float value)
{
    for (int i = 0; i < 32; ++i)
        block.data[i] = value;
}

} // namespace

TEST(PeriodSumDelay, SettlesOnTheSumOfItsPeriods)
{
    auto delay = std::make_unique<PeriodSumDelay>();
    EXPECT_EQ(delay->periodCount, 0);
    delay->setSampleRate(44100.0f);
    // 1e9 / 44100 is 22675.7, cut to 22675 nanoseconds.
    EXPECT_EQ(delay->samplePeriod, 22675);
    delay->setPeriodCount(4);
    delay->reset();
    EXPECT_EQ(delay->periodSum, 4 * (22675 / 2));
    SignalBlock in, out;
    fillBlock(in, 0.0f);
    for (int block = 0; block < 400; ++block)
        delay->process(out, in, 100.0f);
    EXPECT_EQ(delay->periodSum, 40000000);
    // 0.04 s at 44100 Hz is 1764 samples; dividing by the truncated 22675 would give 1764.06 and
    // miss the tolerance.
    EXPECT_NEAR(delay->delay.modulatedDelay / 4096.0, 1764.0, 0.01);

    // An impulse comes out 1764 samples later.
    int found = -1;
    for (int block = 0; block < 80 && found < 0; ++block) {
        fillBlock(in, 0.0f);
        if (block == 0)
            in.data[0] = 1.0f;
        delay->process(out, in, 100.0f);
        for (int i = 0; i < 32; ++i)
            if (out.data[i] > 0.5f)
                found = block * 32 + i;
    }
    EXPECT_EQ(found, 1764);
}

TEST(PeriodSumDelay, RingIndexStaysInsideTheSlotsInUse)
{
    auto delay = std::make_unique<PeriodSumDelay>();
    delay->setSampleRate(48000.0f);
    SignalBlock in, out;
    fillBlock(in, 0.25f);
    // Without slots the ring is skipped.
    delay->reset();
    for (int block = 0; block < 20; ++block)
        delay->process(out, in, 2000.0f);
    EXPECT_EQ(delay->periodSum, 0);
    EXPECT_EQ(delay->ringIndex, 0);

    delay->setPeriodCount(5000);
    EXPECT_EQ(delay->periodCount, 1024);
    delay->setPeriodCount(8);
    delay->reset();
    // Stop above the coming count of 4, so that the index has to fold back.
    while (delay->ringIndex < 6)
        delay->process(out, in, 3000.0f);
    delay->setPeriodCount(4);
    for (int block = 0; block < 200; ++block) {
        delay->process(out, in, 3000.0f);
        ASSERT_LT(delay->ringIndex, 4);
    }
    EXPECT_EQ(delay->periodSum, 4 * (1000000000 / 3000));
    // Very high and very low frequencies keep the counts in range.
    delay->process(out, in, 1e9f);
    EXPECT_GE(delay->periodSum, 4);
    // A period of 1e11 ns exceeds a 32-bit integer, so a wrapped sum could turn up negative here.
    delay->process(out, in, 0.01f);
    EXPECT_GT(delay->periodSum, 0);
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(std::isfinite(out.data[i]));
}
