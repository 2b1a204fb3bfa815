/*
 * Checks an equalizer that works in two passes, processPre and processPost, for a pair of voicing
 * kinds and tilts. The rate and the kinds are set first and configure() then derives the gains and
 * section coefficients that both passes use. Coefficients are shared by the channels, while filter
 * state belongs to each channel.
 */
#include "VoicingEqualizer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void fillBlock(SignalBlock& block, float value)
{
    for (int i = 0; i < 32; ++i)
        block.data[i] = value;
}

} // namespace

TEST(VoicingEqualizer, EqualKindsOnlyScale)
{
    for (int kind = 0; kind < 8; ++kind) {
        VoicingEqualizer eq;
        eq.setSampleRate(48000.0f);
        // With equal kinds on both sides the A and B corrections cancel, so no section changes the
        // signal and the passes may even use different channels.
        eq.voicingA = eq.voicingB = kind;
        eq.tiltA = eq.tiltB = kind % 4;
        eq.level = 0.5f;
        eq.configure();
        EXPECT_NEAR(eq.preGain, 1.0f, 1e-6) << kind;
        EXPECT_NEAR(eq.postGain, 1.0f, 1e-6) << kind;
        SignalBlock block;
        for (int i = 0; i < 32; ++i)
            block.data[i] = std::sin(i * 0.7f);
        eq.processPre(0, block);
        // Sample 3 is sin(3 * 0.7). The first pass divides by the level, doubling it at 0.5, and
        // the second multiplies the level back in.
        EXPECT_NEAR(block.data[3], std::sin(2.1f) * eq.preGain / 0.5f, 1e-5);
        eq.processPost(1, block);
        EXPECT_NEAR(block.data[3], std::sin(2.1f) * eq.preGain * eq.postGain, 1e-5);
    }
}

TEST(VoicingEqualizer, DifferentKindsRunTheirSectionsInOrder)
{
    VoicingEqualizer eq;
    eq.setSampleRate(44100.0f);
    eq.voicingA = 0;
    eq.voicingB = 3;
    eq.tiltA = 1;
    eq.tiltB = 3;
    eq.configure();
    // Gains: voicing B of kind 3 (pre / 1.4, post * 1.4), tilt A of kind 1
    // (pre * 0.7, post * 1.1), tilt B of kind 3 (pre * 0.5, post / 0.75).
    EXPECT_NEAR(eq.preGain, 0.5f * 0.7f / 1.4f, 1e-6);
    EXPECT_NEAR(eq.postGain, 1.4f * 1.1f / 0.75f, 1e-5);
    // Channel 1 carries channel 0's coefficients and rate.
    EXPECT_EQ(eq.peakB[1].b0, eq.peakB[0].b0);
    EXPECT_EQ(eq.shelfA[1].a1, eq.shelfA[0].a1);
    EXPECT_EQ(eq.postTiltB[1].sampleRate, 44100.0f);

    // The post chain against the same sections run by hand.
    Biquad peakA = eq.peakA[0], peakB = eq.peakB[0];
    FirstOrder shelfA = eq.shelfA[0], shelfB = eq.shelfB[0], tiltA = eq.postTiltA[0], tiltB = eq.postTiltB[0];
    SignalBlock block;
    float expected[32];
    // The 0.2 offset adds a constant part, so the gain at zero frequency is compared as well.
    for (int i = 0; i < 32; ++i)
        block.data[i] = expected[i] = std::sin(i * 0.3f) + 0.2f;
    tiltB.processInPlace(expected);
    tiltA.processInPlace(expected);
    shelfB.processInPlace(expected);
    shelfA.processInPlace(expected);
    peakB.processInPlace(expected);
    peakA.processInPlace(expected);
    eq.processPost(0, block);
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(block.data[i], expected[i] * eq.postGain, 1e-5) << i;
    // Channel 1's states were not touched.
    EXPECT_EQ(eq.peakA[1].y1, 0.0f);

    // A kind out of range leaves its sections as they were.
    const float before = eq.shelfA[0].b0;
    eq.voicingA = 12;
    eq.configure();
    EXPECT_EQ(eq.shelfA[0].b0, before);
}

TEST(VoicingEqualizer, ProcessingDoesNotAllocate)
{
    VoicingEqualizer eq;
    eq.setSampleRate(48000.0f);
    // Voicings and tilts differ between A and B so that the filter sections take part, unlike with
    // equal kinds.
    eq.voicingA = 7;
    eq.voicingB = 2;
    eq.tiltA = 0;
    eq.tiltB = 2;
    eq.configure();
    SignalBlock block;
    fillBlock(block, 0.1f);
    // The counter starts after setup, so only the two processing calls are measured.
    brastel::test::AllocationCounter counter;
    eq.processPre(0, block);
    eq.processPost(0, block);
    EXPECT_EQ(counter.count(), 0u);
}
