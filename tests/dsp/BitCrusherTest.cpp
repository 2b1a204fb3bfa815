/*
 * Pins down a quantiser that snaps samples in place to multiples of 1/steps. The third argument of
 * process picks the path: 0 rounds to the nearest step, while a positive value truncates and adds
 * a band-limited residual scaled by it. The fourth blends the result with the input. Tests that
 * set no resolution rely on a new object having 4 steps.
 */
#include "BitCrusher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(BitCrusher, ResolutionToSteps) {
    BitCrusher b;
    b.setResolution(-0.0f);
    EXPECT_EQ(b.steps, 4.0f);
    b.setResolution(-3.0f);
    EXPECT_EQ(b.steps, 4.0f);
    b.setResolution(2.0f);
    EXPECT_EQ(b.steps, 65536.0f);
    b.setResolution(0.5f);
    // The exponent fits 2 + 14 r^3, here 2 + 14 x 0.125 = 3.75. That curve runs from 2^2 = 4 at r
    // = 0 to 2^16 = 65536 at r = 1, and inputs outside that range are held to its ends.
    EXPECT_NEAR(b.steps, std::exp2(3.75), 1e-4);
    b.reset();
    EXPECT_EQ(b.steps, 4.0f);
}

TEST(BitCrusher, ManyStepsLeaveTheBufferUnchanged) {
    BitCrusher b;
    b.setResolution(1.0f);
    std::vector<float> v = {0.3f, -0.71f, 0.123456f};
    const std::vector<float> orig = v;
    b.process(v.data(), 3, 0.0f, 1.0f);
    // Exact equality needs a bypass: even with 65536 steps, 0.3 x 65536 = 19660.8 would round to a
    // different value.
    EXPECT_EQ(v, orig);
    b.process(v.data(), 3, 1.0f, 1.0f);
    EXPECT_EQ(v, orig);
}

TEST(BitCrusher, PlainPathRoundsToTheNearestStep) {
    struct Case {
        float in, mix, out;
    } cases[] = {
        {0.3f, 1.0f, 0.25f}, {0.4f, 1.0f, 0.5f}, {-0.3f, 1.0f, -0.25f}, {0.6f, 1.0f, 0.5f},
        {0.4f, 0.5f, 0.5f * 0.5f + 0.5f * 0.4f}, {0.4f, 0.0f, 0.4f},
    };
    for (const Case& c : cases) {
        BitCrusher b;
        float v = c.in;
        b.process(&v, 1, 0.0f, c.mix);
        EXPECT_FLOAT_EQ(v, c.out) << c.in << " mix " << c.mix;
    }
}

TEST(BitCrusher, PlainPathRemembersTheLastStepAndRewinds) {
    BitCrusher b;
    float v[2] = {0.1f, 0.8f};
    b.residual.addStep(1.0f, 0.0f);
    b.process(v, 2, 0.0f, 1.0f);
    EXPECT_EQ(b.lastStep, 3);  // floor(0.75 x 4)
    EXPECT_EQ(b.residual.pending, 0);
    b.residual.addStep(1.0f, 0.0f);
    // An empty block still drops the queued residual but keeps the last step.
    b.process(v, 0, 0.0f, 1.0f);
    EXPECT_EQ(b.residual.pending, 0);
    EXPECT_EQ(b.lastStep, 3);
}

TEST(BitCrusher, SmoothedPathTruncatesAndAddsTheResidual) {
    BitCrusher b;
    std::vector<float> v(40, 0.4f);
    b.process(v.data(), 40, 1.0f, 1.0f);
    const float* t = b.residual.stepTable().values;
    // Staircase 0.25 (the step below), approached along the band-limited step from 0.
    for (int k = 0; k < 31; ++k)
        EXPECT_FLOAT_EQ(v[k], 0.25f + (t[64 * k] - 1.0f) * 0.25f) << k;
    // The residual lasts 31 samples, read 64 table entries apart; after that the bare step must
    // remain exactly.
    for (int k = 31; k < 40; ++k)
        EXPECT_EQ(v[k], 0.25f);
    EXPECT_EQ(b.lastStep, 1);
}

TEST(BitCrusher, SmoothedPathScalesTheResidualAndMixes) {
    BitCrusher b;
    float v[2] = {0.4f, 0.4f};
    b.process(v, 2, 0.5f, 0.5f);
    const float* t = b.residual.stepTable().values;
    EXPECT_FLOAT_EQ(v[0], (0.25f + (t[0] - 1.0f) * 0.25f * 0.5f) * 0.5f + 0.4f * 0.5f);
    EXPECT_FLOAT_EQ(v[1], (0.25f + (t[64] - 1.0f) * 0.25f * 0.5f) * 0.5f + 0.4f * 0.5f);
}

TEST(BitCrusher, SampleRateForgetsTheStep) {
    BitCrusher b;
    float v = 0.9f;
    b.process(&v, 1, 1.0f, 1.0f);
    EXPECT_EQ(b.lastStep, 3);
    b.setSampleRate(48000.0f);
    EXPECT_EQ(b.lastStep, 0);
    EXPECT_EQ(b.residual.pending, 0);
}

TEST(BitCrusher, WildInputsDoNotOverflowTheStepIndex) {
    BitCrusher b;
    float big = 1e30f;
    b.process(&big, 1, 1.0f, 1.0f);
    EXPECT_EQ(b.lastStep, 1000000000);
    float nan = NAN;
    b.process(&nan, 1, 1.0f, 1.0f);
    // NaN must end on a bound too, here the lower one.
    EXPECT_EQ(b.lastStep, -1000000000);
    float negative = -1e30f;
    b.process(&negative, 1, 0.0f, 1.0f);
    EXPECT_EQ(b.lastStep, -1000000000);
}

} // namespace
