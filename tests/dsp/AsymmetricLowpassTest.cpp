/*
 * Checks a one-pole low-pass that rises through a slow section and falls through one with six
 * times the cutoff, and a swept form that moves the cutoff between two end frequencies. The tests
 * read the section coefficients directly and run blocks of 32 samples.
 */
#include "AsymmetricLowpass.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SweptAsymmetricLowpass, StaysBypassedAtItsDefaultEnd)
{
    SweptAsymmetricLowpass lowpass;
    EXPECT_EQ(lowpass.bypassed, 1);
    lowpass.setFormat(2, 44100.0f);
    // Position 0 selects end 0, and 30000 Hz lies above half the sample rate, so the samples must
    // come back unchanged.
    lowpass.setPosition(0.0f);
    lowpass.setEndpoint(0, 30000.0f);
    lowpass.reset();
    EXPECT_EQ(lowpass.bypassed, 1);
    float left[32], right[32];
    for (int i = 0; i < 32; ++i) {
        left[i] = (i % 3) - 1.0f;
        right[i] = (i % 5) * 0.25f;
    }
    lowpass.process(left, right);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(left[i], (i % 3) - 1.0f);
        EXPECT_EQ(right[i], (i % 5) * 0.25f);
    }
}

TEST(SweptAsymmetricLowpass, SweepsGeometricallyBetweenItsEnds)
{
    SweptAsymmetricLowpass lowpass;
    lowpass.setFormat(1, 44100.0f);
    lowpass.setEndpoint(0, 100.0f);
    lowpass.setEndpoint(1, 10000.0f);
    lowpass.setPosition(0.5f);
    EXPECT_EQ(lowpass.bypassed, 0);
    FirstOrder expected;
    expected.sampleRate = 44100.0f;
    // Halfway is the geometric mean, sqrt(100 * 10000) = 1000 Hz, and the falling section gets six
    // times that.
    expected.setLowpass(1000.0f);
    EXPECT_NEAR(lowpass.channels[0].rising.a1, expected.a1, 1e-4);
    expected.setLowpass(6000.0f);
    EXPECT_NEAR(lowpass.channels[1].falling.a1, expected.a1, 1e-4);

    // One channel: the second buffer is left alone.
    float left[32], right[32];
    for (int i = 0; i < 32; ++i)
        left[i] = right[i] = 1.0f;
    lowpass.process(left, right);
    EXPECT_LT(left[0], 1.0f);
    EXPECT_EQ(right[0], 1.0f);
}

TEST(AsymmetricLowpass, RisingFollowsTheSlowSectionFallingTheFastOne)
{
    AsymmetricLowpass lowpass;
    lowpass.setSampleRate(44100.0f);
    lowpass.setCutoff(500.0f);
    lowpass.reset();
    float up[32];
    for (float& v : up)
        v = 1.0f;
    lowpass.process(up);
    // The slow section alone, run the same way.
    float in = 0.0f, out = 0.0f;
    // The output climbs towards 1 from below, so only the rising section is at work; in and out
    // hold the previous sample.
    for (int i = 0; i < 32; ++i) {
        out = lowpass.rising.b0 * 1.0f + lowpass.rising.b1 * in + lowpass.rising.a1 * out;
        in = 1.0f;
        EXPECT_FLOAT_EQ(up[i], out);
    }
    const float reached = up[31];
    float down[32] = {};
    // There is no reset in between: the fall starts from the level reached above.
    lowpass.process(down);
    // Six times faster: after 32 samples far less is left falling than was
    // gained rising.
    EXPECT_LT(down[31], 0.3f * reached);
    EXPECT_LT(down[0], reached);

    brastel::test::AllocationCounter counter;
    lowpass.process(up);
    EXPECT_EQ(counter.count(), 0u);
}
