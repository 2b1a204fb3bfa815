/*
 * Checks the transfer curves of a wave shaper, selected by the type given to setCurve along with
 * an upper and a lower limit and the two knee points. Samples are shaped in place, and shapeOne
 * wraps that for single values so that points and slopes can be probed. The last case covers the
 * forms that add, subtract or measure the shaped signal.
 */
#include "WaveShaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

float shapeOne(const WaveShaper& s, float x)
{
    s.process(&x, 1);
    return x;
}

// Slope of the current curve by a central difference.
float slopeAt(const WaveShaper& s, float x)
{
    const float h = 1e-3f;
    return (shapeOne(s, x + h) - shapeOne(s, x - h)) / (2 * h);
}

} // namespace

TEST(WaveShaper, HardClipClampsBothSides)
{
    WaveShaper s;
    // The clip has no bend, so the knee arguments are left at zero.
    s.setCurve(0, 0.8f, -0.5f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(shapeOne(s, 2.0f), 0.8f);
    EXPECT_FLOAT_EQ(shapeOne(s, -2.0f), -0.5f);
    EXPECT_FLOAT_EQ(shapeOne(s, 0.3f), 0.3f);
}

TEST(WaveShaper, ParabolicKneesJoinTheLineAndTheLimit)
{
    WaveShaper s;
    // The parabola spans twice the distance from knee to limit, here 0.5 to 1.5. At 1.0 it gives 1
    // - 0.5 * 0.5 / 2 = 0.875.
    s.setCurve(1, 1.0f, -1.0f, 0.5f, -0.5f);
    struct Case { float in, out; } cases[] = {
        {0.4f, 0.4f}, {0.5f, 0.5f}, {1.5f, 1.0f}, {3.0f, 1.0f},
        {-0.4f, -0.4f}, {-0.5f, -0.5f}, {-1.5f, -1.0f}, {-7.0f, -1.0f},
        {1.0f, 0.875f}, {-1.0f, -0.875f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(shapeOne(s, c.in), c.out, 1e-6f) << c.in;
    // The probe sits one difference step inside the bend, so both of its samples lie on the
    // parabola and none on the line.
    EXPECT_NEAR(slopeAt(s, 0.5f + 1e-3f), 1.0f, 2e-3f);
    EXPECT_NEAR(slopeAt(s, 1.5f - 1e-3f), 0.0f, 2e-3f);
    EXPECT_NEAR(slopeAt(s, -0.5f - 1e-3f), 1.0f, 2e-3f);
    // The curve is continuous at both knee ends.
    EXPECT_NEAR(shapeOne(s, 1.4999f), 1.0f, 1e-6f);
    // shapeValue gives the type-1 curve even after a type change.
    s.type = 3;
    EXPECT_NEAR(s.shapeValue(1.0f), 0.875f, 1e-6f);
}

TEST(WaveShaper, CircuitStageCurveIsMonotonicAndBounded)
{
    WaveShaper s;
    // Uneven limits and knees move the ends of the bends: 90 + 2 * 110 = 310 above and -60 - 2 *
    // 50 = -160 below, the two inputs checked after the loop.
    s.setCurve(1, 200.0f, -110.0f, 90.0f, -60.0f);
    float previous = -1e9f;
    for (float x = -400.0f; x <= 400.0f; x += 0.5f) {
        const float y = shapeOne(s, x);
        EXPECT_GE(y, previous - 1e-4f) << x;
        EXPECT_LE(y, 200.0f);
        EXPECT_GE(y, -110.0f);
        previous = y;
    }
    EXPECT_FLOAT_EQ(shapeOne(s, 310.0f), 200.0f);
    EXPECT_FLOAT_EQ(shapeOne(s, -160.0f), -110.0f);
}

TEST(WaveShaper, SineKneesReachTheLimitWithZeroSlope)
{
    WaveShaper s;
    s.setCurve(2, 1.0f, -1.0f, 0.5f, -0.5f);
    EXPECT_FLOAT_EQ(shapeOne(s, 0.3f), 0.3f);
    // A quarter sine period scaled by the 0.5 between knee and limit brings the bend to its peak
    // at about 1.285. Inside it, 0.75 gives 0.5 + 0.5 * sin(0.5).
    const float end = 0.5f + 1.5707964f * 0.5f;
    EXPECT_NEAR(shapeOne(s, end - 1e-4f), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(shapeOne(s, end + 0.1f), 1.0f);
    EXPECT_NEAR(shapeOne(s, 0.75f), std::sin(0.5f) * 0.5f + 0.5f, 1e-6f);
    EXPECT_NEAR(shapeOne(s, -0.75f), -(std::sin(0.5f) * 0.5f + 0.5f), 1e-6f);
    EXPECT_NEAR(slopeAt(s, 0.5f + 1e-3f), 1.0f, 2e-3f);
}

TEST(WaveShaper, ThresholdCurveHasADeadZone)
{
    WaveShaper s;
    // Output stays at zero up to 0.5, then bends as (x - 0.5)^2 / 2: 1.0 gives 0.125 and 1.5 gives
    // 0.5. From there a line of slope 1 leads to 1.0 at input 2.0.
    s.setCurve(3, 1.0f, 0.0f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(shapeOne(s, 0.4f), 0.0f);
    EXPECT_NEAR(shapeOne(s, 1.0f), 0.125f, 1e-6f);
    EXPECT_NEAR(shapeOne(s, 2.0f), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(shapeOne(s, -3.0f), 0.0f);
    EXPECT_NEAR(softKneeCurve(s, 1.0f), 0.125f, 1e-6f);
    // Continuous where the bend meets the line.
    EXPECT_NEAR(shapeOne(s, 1.5f), 0.5f, 1e-6f);
}

TEST(WaveShaper, GainTypeReturnsTheGainOfTheParabolicCurve)
{
    WaveShaper gain, curve;
    gain.setCurve(4, 1.0f, -1.0f, 0.5f, -0.5f);
    curve.setCurve(1, 1.0f, -1.0f, 0.5f, -0.5f);
    // Up to the knee the gain is 1, and zero input is included because output divided by input has
    // no value there.
    for (float x : {-0.4f, 0.0f, 0.2f, 0.5f})
        EXPECT_FLOAT_EQ(shapeOne(gain, x), 1.0f) << x;
    EXPECT_FLOAT_EQ(shapeOne(gain, 2.0f), 0.5f);
    // The limit -1 divided by -4 gives 0.25, so the gain is positive on the negative side too.
    EXPECT_FLOAT_EQ(shapeOne(gain, -4.0f), 0.25f);
    for (float x : {0.7f, 1.0f, 1.3f, -0.9f})
        EXPECT_NEAR(shapeOne(gain, x), shapeOne(curve, x) / x, 1e-6f) << x;
}

TEST(WaveShaper, DrivenResidueAndMeasuredForms)
{
    WaveShaper s;
    s.setCurve(1, 1.0f, -1.0f, 0.5f, -0.5f);
    float x[3] = {0.25f, 1.0f, -2.0f};
    // Adds the curve of the driven sample to the sample itself: 0.25 * 2 = 0.5 lies on the line,
    // so 0.5 is added, while -2 * 2 is limited to -1.
    s.addDriven(x, 3, 2.0f);
    EXPECT_NEAR(x[0], 0.25f + 0.5f, 1e-6f);
    EXPECT_NEAR(x[1], 1.0f + 1.0f, 1e-6f);
    EXPECT_NEAR(x[2], -2.0f - 1.0f, 1e-6f);

    float r[2] = {0.3f, 2.0f};
    // The residue is the shaped value minus the input, so 0.3 leaves nothing and 2.0 leaves 1 - 2
    // = -1.
    s.residue(r, 2);
    EXPECT_FLOAT_EQ(r[0], 0.0f);
    EXPECT_FLOAT_EQ(r[1], -1.0f);

    float m[3] = {0.3f, 2.0f, -3.0f};
    // The return value sums the absolute changes: 0 for 0.3, 1 for 2.0 and 2 for -3.0. The samples
    // are shaped as well.
    EXPECT_NEAR(s.processMeasured(m, 3), 1.0f + 2.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m[1], 1.0f);

    // Types the driven and residue forms do not handle leave the samples alone.
    WaveShaper g;
    g.setCurve(4, 1.0f, -1.0f, 0.5f, -0.5f);
    float y[2] = {0.3f, 2.0f};
    g.addDriven(y, 2, 3.0f);
    g.residue(y, 2);
    EXPECT_FLOAT_EQ(y[0], 0.3f);
    EXPECT_FLOAT_EQ(y[1], 2.0f);
    WaveShaper other;
    // An unknown type is stored as given, but processing then leaves the samples alone and reports
    // no change.
    other.setCurve(9, 1.0f, -1.0f, 0.5f, -0.5f);
    EXPECT_EQ(other.type, 9);
    float z[1] = {5.0f};
    EXPECT_FLOAT_EQ(other.processMeasured(z, 1), 0.0f);
    EXPECT_FLOAT_EQ(z[0], 5.0f);
}
