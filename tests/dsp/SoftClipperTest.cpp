/*
 * Checks a stateful sample clipper against numbers worked out by hand. The tests start from
 * configured(), then either run processSample, whose output depends on the calls before it, or set
 * threshold and knee and compare the derived fields. Where both are set, the threshold comes
 * first, because the knee setting replaces the ceiling.
 */
#include "SoftClipper.h"

#include <gtest/gtest.h>

namespace {

SoftClipper configured() {
    SoftClipper c;
    c.init();
    c.setCeiling(0.5f);
    return c;
}

TEST(SoftClipper, InitAndCeilingDefaults) {
    SoftClipper c = configured();
    EXPECT_EQ(c.halfThreshold, 1.0f);
    EXPECT_EQ(c.ceiling, 0.5f);
    EXPECT_EQ(c.drive, 1.0f);
    EXPECT_EQ(c.decay, 0.75f);
    EXPECT_EQ(c.glide, 0.75f);
    EXPECT_EQ(c.kneeWidth, 2.0f);
    EXPECT_EQ(c.kneeEnd, 2.0f);
    EXPECT_EQ(c.mix, 0.0f);
    EXPECT_EQ(c.above, 0);
}

TEST(SoftClipper, ConstantInputApproachesTheCeiling) {
    SoftClipper c = configured();
    // An input of 1 is scaled to 1.5 here, which is 1 above the ceiling. That excess shrinks by
    // 0.75 per call: 0.5 + 0.75^2 = 1.0625, then 0.5 + 0.75^3 = 0.921875. From call 17 on the
    // output must equal the ceiling exactly, not just come near it.
    EXPECT_FLOAT_EQ(c.processSample(1.0f), 1.0625f);
    EXPECT_FLOAT_EQ(c.processSample(1.0f), 0.921875f);
    float previous = 0.921875f;
    for (int n = 3; n <= 16; ++n) {
        const float y = c.processSample(1.0f);
        EXPECT_LT(y, previous) << n;
        EXPECT_GT(y, 0.5f) << n;
        previous = y;
    }
    for (int n = 17; n < 40; ++n)
        EXPECT_EQ(c.processSample(1.0f), 0.5f) << n;
}

TEST(SoftClipper, NegativeHalfPassesUnlimitedAtMixZero) {
    SoftClipper c = configured();
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(c.processSample(-1.0f), -1.5f);
}

TEST(SoftClipper, MixOneLimitsBothHalves) {
    SoftClipper c = configured();
    c.setMix(1.0f);
    EXPECT_FLOAT_EQ(c.processSample(-1.0f), -1.0625f);
    EXPECT_FLOAT_EQ(c.processSample(-1.0f), -0.921875f);
}

TEST(SoftClipper, ReleaseGlidesBackToTheInput) {
    SoftClipper c = configured();
    for (int n = 0; n < 20; ++n)
        c.processSample(1.0f);
    // Below the ceiling again: starts at the last output and moves towards the input.
    const float input = 0.2f;  // v = 0.3
    const float first = c.processSample(input);
    // One step of the glide: 0.075 + 0.375 = 0.45.
    EXPECT_FLOAT_EQ(first, (1.0f - 0.75f) * 0.3f + 0.75f * 0.5f);
    float y = first;
    for (int n = 0; n < 40; ++n)
        y = c.processSample(input);
    EXPECT_NEAR(y, 0.3f, 1e-6);
}

TEST(SoftClipper, ThresholdLimits) {
    SoftClipper c = configured();
    c.setThreshold(0.0f);
    // Zero is raised to 0.01, so the half is 0.005 and the ceiling 0.01 / 1.5.
    EXPECT_FLOAT_EQ(c.halfThreshold, 0.005f);
    EXPECT_NEAR(c.ceiling, 0.0066667f, 1e-7);
    EXPECT_EQ(c.active, 1);
    c.setThreshold(1.0f);
    EXPECT_EQ(c.threshold, 0.99f);
    EXPECT_EQ(c.active, 0);
    c.setThreshold(0.99f);  // the float 0.99 lies above the double 0.99
    EXPECT_EQ(c.active, 0);
    c.setThreshold(0.5f);
    EXPECT_EQ(c.active, 1);
    EXPECT_FLOAT_EQ(c.ceiling, 0.5f / 1.5f);
}

TEST(SoftClipper, KneeSetsHalfTheThresholdAsCeiling) {
    SoftClipper c = configured();
    c.setThreshold(0.6f);
    c.setKnee(0.5f);
    EXPECT_FLOAT_EQ(c.kneeStart, 0.15f);
    EXPECT_FLOAT_EQ(c.kneeWidth, 0.3f);
    // setThreshold alone would leave 0.6 / 1.5 = 0.4 here; setKnee overwrites it with 0.6 / 2, so
    // swapping the two calls changes the result.
    EXPECT_FLOAT_EQ(c.ceiling, 0.3f);
    EXPECT_FLOAT_EQ(c.kneeEnd, 0.45f);
    EXPECT_EQ(c.decay, 0.5f);
    c.setKnee(1.5f);
    EXPECT_EQ(c.decay, 0.99f);
    EXPECT_EQ(c.glide, 0.99f);
}

TEST(SoftClipper, ShapeSampleKnee) {
    SoftClipper c = configured();
    c.setThreshold(0.6f);
    c.setKnee(0.5f);  // knee from 0.15 to 0.45, ceiling 0.3
    c.setDrive(1.0f);
    EXPECT_FLOAT_EQ(c.shapeSample(0.1f), 0.1f);
    EXPECT_FLOAT_EQ(c.shapeSample(0.6f), 0.3f);
    // Half way through the knee: weight 0.75.
    EXPECT_FLOAT_EQ(c.shapeSample(0.3f), 0.75f * 0.15f + 0.15f);
    EXPECT_EQ(c.shapeSample(-0.6f), -0.6f);  // mix below 0.1 leaves negatives alone
    c.setMix(1.0f);
    EXPECT_FLOAT_EQ(c.shapeSample(-0.6f), -0.3f);
    c.setMix(0.5f);
    // Half dry and half limited: -0.3 - 0.15 = -0.45.
    EXPECT_FLOAT_EQ(c.shapeSample(-0.6f), -(0.6f * 0.5f) - 0.3f * 0.5f);
}

} // namespace
