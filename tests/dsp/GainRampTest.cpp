/*
 * Checks gain and pan changes that glide across a block instead of jumping. Each function reads
 * its last target from a lane of GainRampState, ramps from there to the new target or applies it
 * as a constant, and stores the new target for the next block. Plain and stereo gains use lanes 2
 * and 3, while the pan functions keep pan in lane 0 and gain in lane 1. Because the lanes are the
 * only memory between calls, the order of calls in a test decides which path runs. The last test
 * checks that none of this allocates.
 */
#include "GainRamp.h"

#include "AudioBlock.h"
#include "KnobCurves.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// One block of two channels, aligned to 16 bytes, the size of a 128-bit vector. The right channel
// holds the negated value, so swapped channels show up and L + R is 0.
struct Stereo {
    alignas(16) float L[128];
    alignas(16) float R[128];

    explicit Stereo(float value = 1.0f)
    {
        for (int i = 0; i < 128; ++i) {
            L[i] = value;
            R[i] = -value;
        }
    }
};

} // namespace

TEST(GainRamp, ResetMarksEveryLaneUnset)
{
    GainRampState s;
    // -2 marks a lane that has no previous target, a value the gains and pans used here never
    // take.
    for (float lane : s.lanes)
        EXPECT_EQ(lane, -2.0f);
    s.lanes[1] = 0.3f;
    resetGainRampState(s);
    for (float lane : s.lanes)
        EXPECT_EQ(lane, -2.0f);
}

TEST(GainRamp, ApplyGainRampSequence)
{
    GainRampState s;
    Stereo a;
    // With the lane unset there is nothing to ramp from, so the first block gets the gain as a
    // constant.
    applyGainRamp(s, a.L, a.R, 128, 0.5f);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(a.L[i], 0.5f);
    EXPECT_EQ(s.lanes[2], 0.5f);

    Stereo b;
    applyGainRamp(s, b.L, b.R, 128, 0.8f);
    // Frame i gets the start gain plus i steps, so frame 0 still has the old gain and frame 127
    // stops one step short, at about 0.7977. The next block begins on the target itself.
    const float step = (0.8f - 0.5f) / 128.0f;
    EXPECT_EQ(b.L[0], 0.5f);
    EXPECT_FLOAT_EQ(b.L[64], 0.5f + 64 * step);
    EXPECT_FLOAT_EQ(b.R[127], -(0.5f + 127 * step));

    Stereo c;
    // A change of 0.0005 is too small to ramp; the whole block takes the new gain, and the lane
    // still moves to it.
    applyGainRamp(s, c.L, c.R, 128, 0.8005f);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(c.L[i], 0.8005f);
    EXPECT_EQ(s.lanes[2], 0.8005f);
    // Other lanes are untouched.
    EXPECT_EQ(s.lanes[0], -2.0f);
    EXPECT_EQ(s.lanes[3], -2.0f);
}

TEST(GainRamp, UnityAfterUnityLeavesTheBuffer)
{
    GainRampState s;
    s.lanes[2] = 1.0f;
    Stereo a(0.7f);
    applyGainRamp(s, a.L, a.R, 128, 1.0f);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(a.L[i], 0.7f);
    // The shortcut needs the previous gain to be 1 as well: coming from 0.5, the block must still
    // be ramped although the target is unity.
    s.lanes[2] = 0.5f;
    applyGainRamp(s, a.L, a.R, 128, 1.0f);
    EXPECT_FLOAT_EQ(a.L[0], 0.35f);
    EXPECT_FLOAT_EQ(a.L[127], 0.7f * (0.5f + 127.0f * 0.5f / 128.0f));
}

TEST(GainRamp, GainRampFromKnobUsesTheKnobLane)
{
    GainRampState s;
    Stereo a;
    applyGainRampFromKnob(s, a.L, a.R, 128, 0.75f); // unity: untouched
    EXPECT_EQ(a.L[5], 1.0f);
    // The lane keeps the knob position, not the gain made from it, so it must not be mixed with
    // lanes that hold gains.
    EXPECT_EQ(s.lanes[1], 0.75f);
    applyGainRampFromKnob(s, a.L, a.R, 128, 0.5f);
    // The ramp starts at the gain of the stored knob position and falls towards the gain for 0.5;
    // the repeated call below then finds a steady knob.
    EXPECT_FLOAT_EQ(a.L[0], knobToGain(0.75f));
    EXPECT_LT(a.L[127], a.L[0]);
    Stereo b;
    applyGainRampFromKnob(s, b.L, b.R, 128, 0.5f);
    EXPECT_FLOAT_EQ(b.L[9], knobToGain(0.5f));
    EXPECT_EQ(s.lanes[2], -2.0f);
}

TEST(GainRamp, StereoGainRampCopyAndAdd)
{
    GainRampState s;
    s.lanes[2] = 1.0f;
    s.lanes[3] = 1.0f;
    float srcL[4] = {1, 2, 3, 4}, srcR[4] = {5, 6, 7, 8};
    float dstL[4] = {9, 9, 9, 9}, dstR[4] = {9, 9, 9, 9};
    // The sixth argument chooses between replacing the destination (0) and adding to it (1). The
    // 9s would survive in the sums if the copy did not overwrite them.
    applyStereoGainRamp(s, dstL, dstR, srcL, srcR, 0, 1.0f, 1.0f, 4);
    EXPECT_EQ(std::memcmp(dstL, srcL, sizeof srcL), 0);
    EXPECT_EQ(std::memcmp(dstR, srcR, sizeof srcR), 0);
    applyStereoGainRamp(s, dstL, dstR, srcL, srcR, 1, 1.0f, 1.0f, 4);
    EXPECT_EQ(dstL[3], 8.0f);

    // From 0 to 1 over 4 frames: source times 0, 0.25, 0.5, 0.75.
    s.lanes[2] = 0.0f;
    s.lanes[3] = 0.0f;
    float ones[4] = {1, 1, 1, 1};
    applyStereoGainRamp(s, dstL, dstR, ones, ones, 0, 1.0f, 1.0f, 4);
    // These fractions are exact in binary floating point, which allows an exact comparison.
    const float expected[4] = {0.0f, 0.25f, 0.5f, 0.75f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dstL[i], expected[i]);
        EXPECT_EQ(dstR[i], expected[i]);
    }
    EXPECT_EQ(s.lanes[2], 1.0f);
    // Adding with a steady non-unity gain per channel.
    applyStereoGainRamp(s, dstL, dstR, ones, ones, 1, 1.0f, 1.0f, 4);
    s.lanes[2] = 0.5f;
    s.lanes[3] = 2.0f;
    float l[2] = {1, 1}, r[2] = {1, 1};
    applyStereoGainRamp(s, l, r, ones, ones, 1, 0.5f, 2.0f, 2);
    // Each channel adds its own gain to the 1 already there: 1 + 0.5 on the left and 1 + 2 on the
    // right.
    EXPECT_EQ(l[0], 1.5f);
    EXPECT_EQ(r[1], 3.0f);
    applyStereoGainRamp(s, l, r, ones, ones, 0, 0.500005f, 2.0f, 2); // within 0.00001: steady
    EXPECT_EQ(l[0], 0.500005f);
    EXPECT_EQ(r[0], 2.0f);
}

TEST(GainRamp, StereoGainRampFirstCallDoesNotRamp)
{
    GainRampState s;
    float ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    float l[8], r[8];
    // If the unset mark were taken for a gain, the block would begin at -2 instead of the target.
    applyStereoGainRamp(s, l, r, ones, ones, 0, 0.25f, 0.5f, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(l[i], 0.25f);
        EXPECT_EQ(r[i], 0.5f);
    }
    EXPECT_EQ(s.lanes[3], 0.5f);
}

TEST(GainRamp, PanGainPaths)
{
    // Fresh state, centre, unity, two pairs: pair 1 added into pair 0 unscaled.
    {
        GainRampState s;
        Stereo a(1.0f), b(2.0f);
        float* lefts[2] = {a.L, b.L};
        float* rights[2] = {a.R, b.R};
        applyPanGain(s, lefts, rights, 2, 128, 0.5f, 1.0f);
        // The pairs are summed into the first one, 1 + 2 on the left and -1 - 2 on the right; the
        // second pair is only read.
        EXPECT_EQ(a.L[0], 3.0f);
        EXPECT_EQ(a.R[127], -3.0f);
        EXPECT_EQ(b.L[0], 2.0f);
        EXPECT_EQ(s.lanes[0], 0.5f);
        EXPECT_EQ(s.lanes[1], 1.0f);
    }
    // Steady centre with a gain: scaled sum.
    {
        GainRampState s;
        s.lanes[0] = 0.5f;
        s.lanes[1] = 0.5f;
        Stereo a(1.0f), b(2.0f);
        float* lefts[2] = {a.L, b.L};
        float* rights[2] = {a.R, b.R};
        applyPanGain(s, lefts, rights, 2, 128, 0.5f, 0.5f);
        // The sum is scaled once: (1 + 2) * 0.5.
        EXPECT_EQ(a.L[7], 1.5f);
    }
    // Steady off-centre: plain pan.
    {
        GainRampState s;
        s.lanes[0] = 0.0f;
        s.lanes[1] = 1.0f;
        Stereo a(1.0f);
        float* lefts[1] = {a.L};
        float* rights[1] = {a.R};
        applyPanGain(s, lefts, rights, 1, 128, 0.0f, 1.0f);
        EXPECT_EQ(a.L[3], 0.0f); // L + R = 1 - 1
        EXPECT_EQ(a.R[3], 0.0f);
    }
    // Moving pan: ramp from the previous pan.
    {
        GainRampState s;
        s.lanes[0] = 0.5f;
        s.lanes[1] = 1.0f;
        Stereo a(1.0f);
        // Both channels must have the same sign here, or L + R would cancel and the move to the
        // left could not be seen.
        for (float& v : a.R)
            v = 1.0f;
        float* lefts[1] = {a.L};
        float* rights[1] = {a.R};
        applyPanGain(s, lefts, rights, 1, 128, 0.0f, 1.0f);
        EXPECT_EQ(a.L[0], 1.0f); // starts at centre
        EXPECT_EQ(a.R[0], 1.0f);
        EXPECT_GT(a.L[127], 1.9f); // ends near hard left
        EXPECT_LT(a.R[127], 0.1f);
        EXPECT_EQ(s.lanes[0], 0.0f);
    }
}

TEST(GainRamp, PanGainRampedAlwaysRamps)
{
    GainRampState s;
    Stereo a(1.0f);
    float* lefts[1] = {a.L};
    float* rights[1] = {a.R};
    applyPanGainRamped(s, lefts, rights, 1, 128, 0.5f, 0.5f); // first call: constant
    EXPECT_EQ(a.L[0], 0.5f);
    EXPECT_EQ(a.L[127], 0.5f);
    applyPanGainRamped(s, lefts, rights, 1, 128, 0.5f, 1.0f);
    // The buffer already holds 0.5 from the first call, and the ramp starts at the old gain of
    // 0.5, giving 0.25. It ends just under 0.5 * 1.
    EXPECT_EQ(a.L[0], 0.25f);
    EXPECT_GT(a.L[127], 0.49f);
    EXPECT_EQ(s.lanes[1], 1.0f);

    GainRampState k;
    Stereo b(1.0f);
    float* bl[1] = {b.L};
    float* br[1] = {b.R};
    applyPanGainKnob(k, bl, br, 1, 128, 0.5f, 0.375f);
    EXPECT_FLOAT_EQ(b.L[0], knobToGain(0.375f));
}

TEST(GainRamp, PanGainToBlockFollowsTheChannelRule)
{
    GainRampState s;
    AudioBlock block;
    block.initStereo();
    for (unsigned i = 0; i < 128; ++i) {
        block.samples[0][i] = 1.0f;
        block.samples[1][i] = 2.0f;
    }
    block.frameCount = 64;
    applyPanGainToBlock(s, block, 0.0f, 1.0f);
    // Pan 0 folds both channels into the left, 1 + 2 = 3, and leaves the right silent.
    EXPECT_EQ(block.samples[0][0], 3.0f);
    EXPECT_EQ(block.samples[1][0], 0.0f);
    EXPECT_EQ(block.samples[0][64], 1.0f); // beyond the frame count

    GainRampState m;
    AudioBlock mono;
    // With one channel at centre pan, only the gain shows.
    mono.init(1);
    for (unsigned i = 0; i < 128; ++i)
        mono.samples[0][i] = 1.0f;
    applyPanGainToBlock(m, mono, 0.5f, 0.5f);
    EXPECT_EQ(mono.samples[0][0], 0.5f);
}

TEST(GainRamp, ProcessingDoesNotAllocate)
{
    GainRampState s, t, u;
    Stereo a, b;
    float* lefts[2] = {a.L, b.L};
    float* rights[2] = {a.R, b.R};
    AudioBlock block;
    block.initStereo();
    // The counter is created after the buffers and the block, so their setup is not counted. The
    // calls below mix first use, ramps and steady gains, since each path could allocate on its
    // own.
    brastel::test::AllocationCounter counter;
    applyGainRamp(s, a.L, a.R, 128, 0.5f);
    applyGainRamp(s, a.L, a.R, 128, 0.7f);
    applyGainRampFromKnob(s, a.L, a.R, 128, 0.6f);
    applyStereoGainRamp(t, a.L, a.R, b.L, b.R, 1, 0.5f, 0.6f, 128);
    applyStereoGainRamp(t, a.L, a.R, b.L, b.R, 0, 0.7f, 0.6f, 128);
    mixDownChannelPairs(lefts, rights, 2, 128);
    applyPanGain(u, lefts, rights, 2, 128, 0.3f, 0.9f);
    applyPanGain(u, lefts, rights, 2, 128, 0.4f, 0.9f);
    applyPanGainKnob(u, lefts, rights, 2, 128, 0.4f, 0.5f);
    applyPanGainRamped(u, lefts, rights, 2, 128, 0.6f, 0.8f);
    applyPanGainToBlock(u, block, 0.5f, 1.0f);
    EXPECT_EQ(counter.count(), 0u);
}
