/*
 * Checks a ring that stores the residual of band-limited steps: the table value minus 1, scaled by
 * the step height. addStep writes 31 residuals starting at the read position, and next hands them
 * out one by one while pending counts down. The tables have 64 entries per sample, so sample k of
 * a step at position a is read at entry 64 (k + a), interpolated between neighbours. The tests
 * look straight into ring, readIndex and pending.
 */
#include "BandLimitedStepRing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Value k belongs to table entry 64 k, so the last one, sample 25, is entry 1600.
const float kWholeSamples[26] = {0, 0.0015f, 0.0862f, 0.6296f, 1.2100f, 0.9264f, 1.0078f, 1.0201f, 0.9699f,
                                 1.0318f, 0.9702f, 1.0262f, 0.9779f, 1.0181f, 0.9857f, 1.0110f, 0.9917f,
                                 1.0060f, 0.9958f, 1.0028f, 0.9982f, 1.0011f, 0.9993f, 1.0004f, 0.9998f,
                                 1.0001f};

TEST(BandLimitedStepRing, StoredStepPassesThroughTheWholeSampleValues) {
    const StepTable& t = BandLimitedStepRing::minimumPhaseTable();
    EXPECT_EQ(t.count, 2048);
    for (int k = 0; k < 26; ++k)
        EXPECT_FLOAT_EQ(t.values[64 * k], kWholeSamples[k]) << "sample " << k;
    for (int j = 26 * 64; j < 2048; ++j)
        ASSERT_EQ(t.values[j], 1.0f) << "entry " << j;
    // The overshoot peaks just after sample 4, a little above the whole-sample value.
    int peak = 0;
    for (int j = 0; j < 2048; ++j)
        if (t.values[j] > t.values[peak])
            peak = j;
    EXPECT_GE(peak, 4 * 64);
    EXPECT_LE(peak, 4 * 64 + 16);
    EXPECT_NEAR(t.values[peak], 1.213f, 0.002f);
}

TEST(BandLimitedStepRing, RaisedCosineTableIsAHalfCosineStep) {
    const StepTable& t = BandLimitedStepRing::raisedCosineTable();
    EXPECT_EQ(t.count, 2048);
    for (int j : {0, 1, 100, 1023, 1500, 2047})
        EXPECT_NEAR(t.values[j], 1.0 - (0.5 * std::cos(M_PI * j / 2047.0) + 0.5), 1e-7) << j;
    // Comparing addresses shows that the ring points at the shared table, and that reset returns
    // it to the minimum-phase one.
    BandLimitedStepRing ring(BandLimitedStepRing::RaisedCosine);
    EXPECT_EQ(&ring.stepTable(), &t);
    ring.reset();
    EXPECT_EQ(&ring.stepTable(), &BandLimitedStepRing::minimumPhaseTable());
}

TEST(BandLimitedStepRing, NextOnAnEmptyRingGivesZeroAndChangesNothing) {
    BandLimitedStepRing ring;
    EXPECT_EQ(ring.next(), 0.0f);
    EXPECT_EQ(ring.readIndex, 0);
    EXPECT_EQ(ring.pending, 0);
    EXPECT_EQ(ring.size, 32);
}

TEST(BandLimitedStepRing, FreshStepGivesOneMinusTheTable) {
    BandLimitedStepRing ring;
    ring.addStep(-1.0f, 0.0f);
    EXPECT_EQ(ring.pending, 31);
    const float* t = ring.stepTable().values;
    // With a height of -1 the residual is 1 - t, so the fifth value is 1 - 1.2100 = -0.2100.
    const float expected[5] = {1.0f, 0.9985f, 0.9138f, 0.3704f, -0.2100f};
    for (int k = 0; k < 31; ++k) {
        const float w = ring.next();
        EXPECT_FLOAT_EQ(w, 1.0f - t[64 * k]) << k;
        if (k < 5) {
            EXPECT_NEAR(w, expected[k], 1e-6) << k;
        }
    }
    EXPECT_EQ(ring.pending, 0);
    EXPECT_EQ(ring.next(), 0.0f);
    // The 31 reads moved the index to 31; the extra read on the empty ring left it there.
    EXPECT_EQ(ring.readIndex, 31);
}

TEST(BandLimitedStepRing, FractionalPositionInterpolatesBetweenPhases) {
    BandLimitedStepRing ring;
    ring.addStep(2.0f, 0.25f + 0.5f / 64.0f);  // 64 a = 16.5
    const float* t = ring.stepTable().values;
    for (int k = 0; k < 31; ++k) {
        const float v = t[64 * k + 16] + (t[64 * k + 17] - t[64 * k + 16]) * 0.5f;
        EXPECT_FLOAT_EQ(ring.next(), (v - 1.0f) * 2.0f) << k;
    }
}

TEST(BandLimitedStepRing, OverlappingStepAddsWithTheSameSignAsAFreshOne) {
    BandLimitedStepRing ring;
    ring.addStep(1.0f, 0.0f);
    for (int i = 0; i < 21; ++i)
        ring.next();
    ASSERT_EQ(ring.pending, 10);
    // With 21 residuals consumed, the second step starts at slot 21 and wraps to slot 0 at k = 11.
    const int start = ring.readIndex;
    float before[32];
    for (int i = 0; i < 32; ++i)
        before[i] = ring.ring[i];
    ring.addStep(0.5f, 0.0f);
    const float* t = ring.stepTable().values;
    for (int k = 0; k < 31; ++k) {
        const int pos = (start + k) % 32;
        const float fresh = (t[64 * k] - 1.0f) * 0.5f;
        // Just the 10 unread slots accumulate. Later slots may hold values already read, which
        // must be overwritten or they would be played twice.
        if (k < 10)
            EXPECT_FLOAT_EQ(ring.ring[pos], before[pos] + fresh) << k;
        else
            EXPECT_FLOAT_EQ(ring.ring[pos], fresh) << k;
    }
    EXPECT_EQ(ring.pending, 31);
    // Read out, the two steps superpose: at each sample the sum of both residuals.
    for (int k = 0; k < 10; ++k) {
        // From k = 5 this reads entry 1664 onward, where the table is 1, so the first step adds
        // nothing more.
        const float first = t[64 * (21 + k)] - 1.0f;
        const float second = (t[64 * k] - 1.0f) * 0.5f;
        EXPECT_FLOAT_EQ(ring.next(), first + second);
    }
}

TEST(BandLimitedStepRing, ClearKeepsTheContents) {
    BandLimitedStepRing ring;
    ring.addStep(1.0f, 0.0f);
    ring.next();
    const float kept = ring.ring[5];
    ring.clear();
    EXPECT_EQ(ring.pending, 0);
    EXPECT_EQ(ring.readIndex, 0);
    EXPECT_EQ(ring.ring[5], kept);
    // The old residuals are still in the slots; pending alone says that there is nothing to read.
    EXPECT_EQ(ring.next(), 0.0f);
}

TEST(BandLimitedStepRing, PositionsOutsideTheSampleStayInsideTheTable) {
    BandLimitedStepRing ring;
    // Clamped to the sample: the same weights as positions 0 and just below 1.
    ring.addStep(1.0f, -0.5f);
    BandLimitedStepRing atZero;
    atZero.addStep(1.0f, 0.0f);
    for (int k = 0; k < 31; ++k)
        EXPECT_EQ(ring.next(), atZero.next());
    ring.addStep(1.0f, 7.0f);
    ring.addStep(1.0f, NAN);
    // The two steps start at the same slot, so pending stays at 31 instead of adding up.
    EXPECT_EQ(ring.pending, 31);
}

} // namespace
