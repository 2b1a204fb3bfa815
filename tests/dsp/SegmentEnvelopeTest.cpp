/*
 * Checks an envelope that steps through attack, hold, decay, sustain and release, numbered 0 to 4,
 * on a scale where 0 is full level and -1 is silence. Each stage sets a value, an increment and a
 * remaining count, and start skips stages whose length is zero.
 */
#include "SegmentEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SegmentEnvelope, StartEntersTheFirstStageWithALength)
{
    SegmentEnvelope e;
    e.attackSamples = 100;
    e.holdSamples = 50;
    e.decaySamples = 200;
    e.releaseSamples = 400;
    e.sustainLevel = -0.5f;
    e.start();
    EXPECT_EQ(e.stage, 0);
    EXPECT_FLOAT_EQ(e.value, -0.666f);
    // The exponent is -3 over the 100 attack samples, so 100 such factors multiply to 0.001.
    EXPECT_FLOAT_EQ(e.increment, std::pow(10.0f, -0.03f));
    EXPECT_EQ(e.remaining, 100);

    e.attackSamples = 0;
    e.start();
    EXPECT_EQ(e.stage, 1);
    EXPECT_FLOAT_EQ(e.value, 0.0f);
    EXPECT_EQ(e.remaining, 50);

    e.holdSamples = 0;
    e.start();
    EXPECT_EQ(e.stage, 2);
    // Decay is linear: from 0 to -0.5 in 200 samples is -0.0025 per sample.
    EXPECT_FLOAT_EQ(e.increment, -0.5f / 200.0f);
    EXPECT_EQ(e.remaining, 200);

    e.enterRelease();
    EXPECT_EQ(e.stage, 4);
    EXPECT_EQ(e.remaining, 400);
    EXPECT_FLOAT_EQ(e.increment, -1.0f / 400.0f);
}

TEST(SegmentEnvelope, AllLengthsZeroGoStraightToTheSustain)
{
    SegmentEnvelope e;
    e.sustainLevel = -0.2f;
    e.start();
    EXPECT_EQ(e.stage, 3);
    EXPECT_FLOAT_EQ(e.value, -0.2f);
    EXPECT_FLOAT_EQ(e.increment, 0.0f);
    // Sustain has no length of its own, so its count is the open-ended marker.
    EXPECT_EQ(e.remaining, SegmentEnvelope::kOpenEnded);
    // A release without length jumps to silence and keeps the stage.
    e.enterRelease();
    EXPECT_EQ(e.stage, 3);
    EXPECT_FLOAT_EQ(e.value, -1.0f);
    e.value = 0.3f;
    e.stage = 2;
    // Like a release without length, stop silences the value and leaves the stage number alone, so
    // the stage does not tell whether the envelope is sounding.
    e.stop();
    EXPECT_EQ(e.stage, 2);
    EXPECT_FLOAT_EQ(e.value, -1.0f);
    EXPECT_EQ(e.remaining, SegmentEnvelope::kOpenEnded);
}
