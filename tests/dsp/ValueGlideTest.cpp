/*
 * Checks a glide that moves current towards target one step() at a time, by a fixed amount or by a
 * ratio. Each case sets the fields directly and raises active by hand before stepping. The call
 * that lands on the target still returns true and clears active; the next one returns false.
 */
#include "ValueGlide.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Counts the calls that returned true, so the landing step is included.
int stepsUntilDone(ValueGlide& g)
{
    int steps = 0;
    while (g.step()) {
        ++steps;
        if (steps > 100000)
            break;
    }
    return steps;
}

} // namespace

TEST(ValueGlide, FixedStepsSnapAtTheTarget)
{
    ValueGlide g;
    g.current = 0.0f;
    g.target = 0.0025f;
    g.active = true;
    EXPECT_TRUE(g.step());
    EXPECT_FLOAT_EQ(g.current, 0.001f);
    EXPECT_TRUE(g.step());
    EXPECT_FLOAT_EQ(g.current, 0.002f);
    EXPECT_TRUE(g.step());
    EXPECT_EQ(g.current, 0.0025f);
    EXPECT_FALSE(g.active);
    EXPECT_FALSE(g.step());

    g.coarse = 1;
    g.target = -0.03f;
    g.active = true;
    EXPECT_EQ(stepsUntilDone(g), 4); // -0.0075, -0.0175, -0.0275, then the snap
    EXPECT_EQ(g.current, -0.03f);
}

TEST(ValueGlide, RatioGlideFromOneToTwo)
{
    ValueGlide g;
    g.multiplicative = 1;
    g.current = 1.0f;
    g.target = 2.0f;
    g.active = true;
    // 138 equal ratios and a landing step from 1 to 2 put the ratio near 1.005.
    EXPECT_EQ(stepsUntilDone(g), 139);
    EXPECT_EQ(g.current, 2.0f);
    g.target = 1.0f;
    g.active = true;
    EXPECT_EQ(stepsUntilDone(g), 139);
    EXPECT_EQ(g.current, 1.0f);
}

TEST(ValueGlide, EqualTargetSnapsInOneStep)
{
    for (int multiplicative : {0, 1}) {
        ValueGlide g;
        g.multiplicative = multiplicative;
        g.current = g.target = 0.7f;
        g.active = true;
        EXPECT_TRUE(g.step());
        EXPECT_EQ(g.current, 0.7f);
        EXPECT_FALSE(g.active);
    }
}

TEST(ValueGlide, RatioGlideFromZeroEnds)
{
    ValueGlide g;
    g.multiplicative = 1;
    g.current = 0.0f;
    g.target = 0.5f;
    g.active = true;
    // Multiplying zero gives zero, so the glide has to jump to the target at once.
    EXPECT_EQ(stepsUntilDone(g), 1);
    EXPECT_EQ(g.current, 0.5f);
}
