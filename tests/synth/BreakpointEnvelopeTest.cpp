/*
 * Checks the editing rules of an envelope made of points joined by segments: count() is the number
 * of segments, so points run from 0 to count() and segments from 0 to count() - 1. Most tests
 * build a fresh envelope, whose points lie 0.01 apart at level 1 with the end at 0, edit it and
 * compare times, levels or segment values with results worked out by hand. The length knob is also
 * compared with a small numpy model run as a child process. The randomizing test seeds the global
 * random state first, so its draws start from a known value.
 */
#include "BreakpointEnvelope.h"
#include "RandomNumbers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compares every point, end included. A wrong count leaves only this helper, not the calling test,
// which goes on with its next check.
void expectTimes(const BreakpointEnvelope& e, std::initializer_list<float> times) {
    ASSERT_EQ(static_cast<int>(times.size()), e.count() + 1);
    int i = 0;
    for (float t : times) {
        EXPECT_NEAR(e.getTime(i), t, 1e-6f) << "point " << i;
        ++i;
    }
}

} // namespace

TEST(BreakpointEnvelope, NewEightSegmentEnvelope) {
    BreakpointEnvelope e(8);
    ASSERT_EQ(e.count(), 8);
    for (int i = 0; i <= 8; ++i) {
        EXPECT_EQ(e.getLevel(i), i < 8 ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(e.getTime(i), 0.01f * static_cast<float>(i));
    }
    for (int i = 0; i < 8; ++i) {
        // The stored length starts as 10 times the index, so it is 0 for segment 0, although all
        // segments span the same 0.01 in time.
        EXPECT_EQ(e.getLength(i), 10 * i);
        EXPECT_EQ(e.getShape(i), 0);
        EXPECT_EQ(e.getCurvature(i), 1.0f);
    }
    EXPECT_EQ(e.loopFlag, 0);
    EXPECT_EQ(e.pan, 0.0f);
    EXPECT_EQ(e.zoom, 0.0f);
    // Out-of-range getters answer 0.
    EXPECT_EQ(e.getLevel(9), 0.0f);
    // Index 8 is the end point: it has a level and a time but no segment, so segment getters run
    // out one index earlier.
    EXPECT_EQ(e.getShape(8), 0);
    EXPECT_EQ(e.getCurvature(8), 0.0f);
    EXPECT_EQ(e.getLevel(-1), 0.0f);
}

TEST(BreakpointEnvelope, PointCountGrowsWithTheStartSpacingAndIgnoresSmallCounts) {
    BreakpointEnvelope e(8);
    e.setPointCount(2);
    EXPECT_EQ(e.count(), 8);
    expectTimes(e, {0, 0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f, 0.07f, 0.08f});
    e.setTime(3, 0.035f);
    e.setTime(7, 0.075f);
    // Moves the end so that the last segment, 0.075 to 0.09, is 0.015 long and can be told from
    // the usual 0.01.
    e.setTime(8, 0.09f);
    e.setPointCount(10);
    // Points 8..10 repeat the start's spacing behind the old last point (0.075);
    // the end keeps the old last segment's length (0.015).
    expectTimes(e, {0, 0.01f, 0.02f, 0.035f, 0.04f, 0.05f, 0.06f, 0.075f, 0.075f, 0.085f, 0.095f + 0.015f});
    EXPECT_EQ(e.getLevel(10), 1.0f);  // new points take level 1
    EXPECT_EQ(e.getCurvature(9), 1.0f);
    // The old last segment runs from 0.085 to 0.11, so the new end lands at 0.05 + 0.025 = 0.075.
    e.setPointCount(5);
    EXPECT_EQ(e.count(), 5);
    // Shrinking: the new end point keeps its time plus the old last segment.
    EXPECT_NEAR(e.getTime(5), 0.05f + (0.11f - 0.085f), 1e-6f);
}

TEST(BreakpointEnvelope, PointZeroStaysAndTheEndNeverPassesOne) {
    BreakpointEnvelope e(3);
    e.setTime(0, 0.5f);
    EXPECT_EQ(e.getTime(0), 0.0f);
    e.setTime(3, 2.0f);
    EXPECT_EQ(e.getTime(3), 1.0f);
    // Limited to the upper neighbour, which is the end just moved to 1.0; the -1.0 below is
    // limited to point 1 at 0.01.
    e.setTime(2, 5.0f);  // between its neighbours
    EXPECT_EQ(e.getTime(2), 1.0f);
    e.setTime(2, -1.0f);
    EXPECT_FLOAT_EQ(e.getTime(2), 0.01f);
    e.setLevel(1, 3.0f);
    EXPECT_EQ(e.getLevel(1), 1.0f);
    e.setLevel(1, -3.0f);
    EXPECT_EQ(e.getLevel(1), 0.0f);
    // Curvature has a floor of 0.01, so 0 can't be stored.
    e.setCurvature(1, 0.0f);
    EXPECT_EQ(e.getCurvature(1), 0.01f);
    e.setShape(3, 14);  // the end point has no segment
    EXPECT_EQ(e.getShape(3), 0);
    e.removePoint(1);  // 3 segments are the minimum
    EXPECT_EQ(e.count(), 3);
    BreakpointEnvelope f(5);
    // Point 0 can't be removed, and the call changes nothing.
    f.removePoint(0);
    EXPECT_EQ(f.count(), 5);
    f.setLevel(2, 0.25f);
    f.setLength(2, 77);
    // Everything behind the removed point moves down one index: old point 3 brings its level 1,
    // length 30 and time 0.03 to index 2, and the edits made to point 2 are gone.
    f.removePoint(2);
    EXPECT_EQ(f.count(), 4);
    EXPECT_EQ(f.getLevel(2), 1.0f);  // the old point 3
    EXPECT_EQ(f.getLength(2), 30);
    EXPECT_FLOAT_EQ(f.getTime(2), 0.03f);
    EXPECT_FLOAT_EQ(f.getTime(4), 0.05f);  // the end keeps its time
    f.removePoint(9);  // beyond the last point: the count drops
    EXPECT_EQ(f.count(), 3);
}

TEST(BreakpointEnvelope, InsertSplitsOrAppendsASegment) {
    BreakpointEnvelope split(4);
    split.setLevel(2, 0.2f);
    // Splits segment 1 halfway: time between 0.01 and 0.02, level between 1 and 0.2, length
    // between 10 and 20.
    split.insertPoint(1, false, 0.5f, 0.5f);
    ASSERT_EQ(split.count(), 5);
    EXPECT_FLOAT_EQ(split.getTime(2), 0.015f);
    EXPECT_FLOAT_EQ(split.getLevel(2), 0.6f);
    EXPECT_EQ(split.getLength(2), 15);
    EXPECT_FLOAT_EQ(split.getTime(3), 0.02f);  // later points stay where they were
    EXPECT_FLOAT_EQ(split.getLevel(3), 0.2f);
    EXPECT_FLOAT_EQ(split.getTime(5), 0.04f);
    EXPECT_EQ(split.getLevel(5), 0.0f);

    BreakpointEnvelope appended(4);
    // Appending repeats the whole segment 1 behind itself, and the two 0.5 values halve nothing
    // here. Old point 2 moves from 0.02 to 0.03, and the end from 0.04 to 0.05.
    appended.insertPoint(1, true, 0.5f, 0.5f);
    ASSERT_EQ(appended.count(), 5);
    EXPECT_FLOAT_EQ(appended.getTime(2), 0.02f);
    EXPECT_FLOAT_EQ(appended.getLevel(2), 1.0f);
    EXPECT_FLOAT_EQ(appended.getTime(5), 0.05f);  // longer by the copied segment
    EXPECT_FLOAT_EQ(appended.getTime(3), 0.03f);
}

TEST(BreakpointEnvelope, CopyTakesOnlyEightLengths) {
    BreakpointEnvelope source(10);
    for (int i = 0; i < 10; ++i)
        source.setLength(i, 100 + i);
    source.setLevel(4, 0.3f);
    source.setShape(9, 21);
    source.pan = 0.1f;
    source.zoom = 0.7f;
    source.loopFlag = 1;
    BreakpointEnvelope copy(10);
    copy.copyFrom(source);
    // Lengths 8 and 9 keep the destination's own 80 and 90, while the shape of segment 9 is
    // copied.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(copy.getLength(i), i <= 7 ? 100 + i : 10 * i) << i;
    EXPECT_FLOAT_EQ(copy.getLevel(4), 0.3f);
    EXPECT_EQ(copy.getShape(9), 21);
    EXPECT_EQ(copy.loopFlag, 1);
    EXPECT_EQ(copy.pan, 0.1f);
    EXPECT_EQ(copy.zoom, 0.7f);
}

TEST(BreakpointEnvelope, DragEdits) {
    BreakpointEnvelope source(4);  // times 0 .01 .02 .03 .04, levels 1 1 1 1 0
    // All cases below start from levels 1 1 0.5 1 0.
    source.setLevel(2, 0.5f);
    // Kind 0 moves one point between its neighbours, so 0.5 stops at 0.03. Kind 1 shifts every
    // point but point 0 in time and all levels: 0.02 to 0.025 adds 0.005, and 0.5 to 0.25 takes
    // 0.25 off each level, with limits at 0 and 1. Kind 3 scales all times, here by 0.04 / 0.02 =
    // 2, and ignores the level.
    struct Case {
        // Kinds 2 and 4 carry the later points along: 0.02 to 0.03 moves the end from 0.04 to
        // 0.05, and 0.005 stops at the lower neighbour, 0.01. Kind 2 shifts all levels by the same
        // amount, so the end rises to 0.1, while kind 4 sets only the dragged one. Kind 9 changes
        // nothing.
        int kind, index;
        float level, time;
        std::initializer_list<float> times;
        std::initializer_list<float> levels;
    } cases[] = {
        {0, 2, 0.7f, 0.5f, {0, 0.01f, 0.03f, 0.03f, 0.04f}, {1, 1, 0.7f, 1, 0}},
        {1, 2, 0.25f, 0.025f, {0, 0.015f, 0.025f, 0.035f, 0.045f}, {0.75f, 0.75f, 0.25f, 0.75f, 0}},
        {2, 2, 0.5f, 0.005f, {0, 0.01f, 0.01f, 0.02f, 0.03f}, {1, 1, 0.5f, 1, 0}},
        {2, 2, 0.6f, 0.03f, {0, 0.01f, 0.03f, 0.04f, 0.05f}, {1, 1, 0.6f, 1, 0.1f}},
        {4, 2, 0.6f, 0.03f, {0, 0.01f, 0.03f, 0.04f, 0.05f}, {1, 1, 0.6f, 1, 0}},
        {3, 2, 0.0f, 0.04f, {0, 0.02f, 0.04f, 0.06f, 0.08f}, {1, 1, 0.5f, 1, 0}},
        {1, 4, 0.0f, 2.0f, {0, 1, 1, 1, 1}, {1, 1, 0.5f, 1, 0}},
        {3, 2, 0.0f, 0.01f, {0, 0.005f, 0.01f, 0.015f, 0.02f}, {1, 1, 0.5f, 1, 0}},
        // At point 0 kinds 2 and 4 have no lower neighbour: times stay.
        {2, 0, 0.5f, 0.3f, {0, 0.01f, 0.02f, 0.03f, 0.04f}, {0.5f, 0.5f, 0, 0.5f, 0}},
        {4, 0, 0.5f, 0.3f, {0, 0.01f, 0.02f, 0.03f, 0.04f}, {0.5f, 1, 0.5f, 1, 0}},
        {9, 2, 0.0f, 0.3f, {0, 0.01f, 0.02f, 0.03f, 0.04f}, {1, 1, 0.5f, 1, 0}},
    };
    for (const Case& c : cases) {
        BreakpointEnvelope e(4);
        // Every case restarts from the source, so no case inherits the edits of the one before.
        e.copyFrom(source);
        e.applyEdit(c.kind, source, c.index, c.level, c.time);
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " index " << c.index << " t " << c.time);
        expectTimes(e, c.times);
        int i = 0;
        for (float l : c.levels) {
            EXPECT_NEAR(e.getLevel(i), l, 1e-6f) << "level " << i;
            ++i;
        }
    }
}

TEST(BreakpointEnvelope, StageTimesEvenSpacingAndLengthKnob) {
    BreakpointEnvelope e(6);
    // The first two values give points 1 and 2, 0.1 and 0.1 + 0.2. Middle points follow 0.01
    // apart, the third value adds 0.05, and the last adds only 1 although 2 was asked. The end may
    // pass 1 here, unlike with setTime.
    e.setStageTimes(0.1f, 0.2f, 0.05f, 2.0f);
    expectTimes(e, {0, 0.1f, 0.3f, 0.31f, 0.32f, 0.37f, 1.37f});
    EXPECT_FLOAT_EQ(e.spaceTimesEvenly(0.125f), 0.125f);
    expectTimes(e, {0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f});

    BreakpointEnvelope whole(3);
    whole.setTime(3, 1.0f);
    whole.updateLengthKnob();
    EXPECT_EQ(whole.zoom, 1.0f);
    EXPECT_EQ(whole.pan, 0.0f);

    // The knob of an envelope ending at 0.08 from an independent model.
    BreakpointEnvelope shortOne(8);
    shortOne.updateLengthKnob();
    std::string out;
    // The model steps k down from 1 by 0.002 until 0.9989 k^4 + 0.0011 no longer exceeds 0.08,
    // which happens near 0.530, then prints one step more, about 0.532. It works in float32 so
    // that the rounding of the repeated subtraction is the same.
    ASSERT_EQ(brastel::test::runCommand(
                  brastel::test::systemPython() +
                      " -c \"import numpy as np\n"
                      "k=np.float32(1.0)\n"
                      "while k>np.float32(0.001) and 0.9989*float(k)**4+0.0011>float(np.float32(0.08)):\n"
                      "  k=np.float32(k-np.float32(0.002))\n"
                      "print(repr(float(np.float32(k+np.float32(0.002)))))\"",
                  &out),
              0);
    EXPECT_FLOAT_EQ(shortOne.zoom, std::stof(out));
    EXPECT_NEAR(shortOne.zoom, 0.532f, 0.003f);
}

TEST(BreakpointEnvelope, RandomizeKeepsTheEnvelopeValid) {
    // A fixed seed makes the draws repeatable.
    randomState.store(12345u);
    for (float thinning : {0.0f, 0.5f, 1.0f}) {
        BreakpointEnvelope e(8);
        e.randomize(true, true, true, thinning, 0.5f, 0.5f);
        EXPECT_GE(e.count(), 3);
        EXPECT_LE(e.count(), 33);
        // Only without thinning is the count certain; otherwise it may be anything from 3 to 33.
        if (thinning == 0.0f) {
            EXPECT_EQ(e.count(), 33);
        }
        for (int i = 1; i <= e.count(); ++i)
            EXPECT_LE(e.getTime(i - 1), e.getTime(i));
        for (int i = 0; i < e.count(); ++i) {
            EXPECT_GE(e.getLevel(i), 0.0f);
            EXPECT_LE(e.getLevel(i), 1.0f);
            EXPECT_TRUE(e.getShape(i) == 0 || e.getShape(i) == 14);
            EXPECT_GE(e.getCurvature(i), 0.01f);
        }
    }
    BreakpointEnvelope all(8);
    // With the first two flags off the eight segments stay, although a thinning of 0 gave 33
    // above. A last argument of 1 gives every segment shape 14.
    all.randomize(false, false, true, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(all.getShape(i), 14);
    EXPECT_EQ(all.count(), 8);
}
