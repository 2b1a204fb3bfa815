/*
 * Checks the conversions from knob positions and level steps to gains and texts, and the curve
 * shapes used to bend a ramp. The gain conversions are plain functions, compared with fixed
 * values. CurveShape has to be given a curvature through setCurve first; its exponential form then
 * caches a small window of values that later calls interpolate. QuadraticRamp is started once and
 * then stepped sample by sample.
 */
#include "KnobCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

TEST(KnobCurves, FastExp2ApproximatesPowersOfTwo)
{
    for (float y : {-33.0f, -10.5f, -1.0f, -0.25f, 0.0f, 0.5f, 3.0f, 7.75f}) {
        const float exact = std::pow(2.0f, y);
        // The tolerance is relative, one percent of the exact value, because the results range
        // from about 1e-10 to over 200.
        EXPECT_NEAR(fastExp2(y), exact, exact * 0.01f) << y;
    }
    // Whole numbers are exact.
    EXPECT_EQ(fastExp2(3.0f), 8.0f);
    EXPECT_EQ(fastExp2(-2.0f), 0.25f);
    // Outside the float exponent range the result stays a positive number.
    EXPECT_GT(fastExp2(-1000.0f), 0.0f);
    EXPECT_TRUE(std::isfinite(fastExp2(1000.0f)));
}

TEST(KnobCurves, KnobToGain)
{
    const struct {
        // Below the knee the gain is the square of x = knob * 1.33333: a knob of 0.375 gives
        // 0.49999875 squared, about 0.25. Above it another formula takes over, since 1.33333
        // squared is only about 1.78, not 3.
        float knob, gain;
    } cases[] = {{0.0f, 0.0f}, {0.75f, 0.999995f}, {1.0f, 2.99996f}, {0.375f, 0.24999875f}};
    for (const auto& c : cases)
        EXPECT_NEAR(knobToGain(c.knob), c.gain, 2e-5f) << c.knob;
    // Continuous at the knee x = 1.
    const float knee = 1.0f / 1.33333f;
    EXPECT_NEAR(knobToGain(knee - 1e-5f), knobToGain(knee + 1e-5f), 1e-3f);
    EXPECT_EQ(unityGainKnob(), 0.75f);
}

TEST(KnobCurves, DecibelTexts)
{
    const struct {
        float knob;
        // Three significant digits are kept, so -12.04 dB loses a decimal. The knob at 0.75 gives
        // a gain just under 1, hence the minus sign on zero. A gain of 0 has no logarithm and gets
        // a fixed text.
        const char* text;
    } cases[] = {{0.0f, "   -inf    dB"}, {0.75f, "-0.00 dB"}, {1.0f, "9.54 dB"}, {0.375f, "-12.0 dB"}};
    for (const auto& c : cases) {
        char text[kGainTextSize];
        formatGainKnobDecibels(text, c.knob);
        EXPECT_STREQ(text, c.text) << c.knob;
    }
    char text[kGainTextSize];
    // This scale takes 0.75 as its 0 dB point, so 1.5 is twice the reference and reads 6.02 dB.
    formatLinearGainDecibels(text, 0.75f);
    EXPECT_STREQ(text, "0.00 dB");
    formatLinearGainDecibels(text, 1.5f);
    EXPECT_STREQ(text, "6.02 dB");
    formatLinearGainDecibels(text, 0.0f);
    EXPECT_STREQ(text, "   -inf    dB");
}

TEST(KnobCurves, LevelSteps)
{
    // Steps are held to the range -24 to 10 before the table is read, so -30 gives the entry for
    // -24 and 20 the one for 10.
    EXPECT_EQ(levelStepToGain(-30), 0.178f);
    EXPECT_EQ(levelStepToGain(-24), 0.178f);
    EXPECT_EQ(levelStepToGain(0), 0.749996f);
    EXPECT_EQ(levelStepToGain(20), 1.0f);
    const struct {
        float gain;
        int step;
    } cases[] = {{0.7f, -1}, {1.0f, 10}, {0.0f, -24}, {5.0f, 10}, {0.749996f, 0}, {0.2985f, -16}};
    for (const auto& c : cases)
        EXPECT_EQ(gainToLevelStep(c.gain), c.step) << c.gain;
    // Just below and above the middle of two entries.
    EXPECT_EQ(gainToLevelStep(0.5f * (0.178f + 0.199f) - 1e-4f), -24);
    EXPECT_EQ(gainToLevelStep(0.5f * (0.178f + 0.199f) + 1e-4f), -23);
    // Exact ties in float go to the lower step.
    const struct {
        float gain;
        int lowerStep;
    } ties[] = {{0.188500002f, -24}, {0.204999998f, -23}, {0.839494526f, 2}};
    for (const auto& t : ties) {
        // Confirms that the gain really is equally far from both entries in float arithmetic;
        // otherwise the next check would say nothing about ties.
        ASSERT_EQ(std::fabs(t.gain - levelStepToGain(t.lowerStep)),
                  std::fabs(levelStepToGain(t.lowerStep + 1) - t.gain));
        EXPECT_EQ(gainToLevelStep(t.gain), t.lowerStep) << t.gain;
    }
    // Every table gain maps back to its own step.
    for (int s = -24; s <= 10; ++s)
        EXPECT_EQ(gainToLevelStep(levelStepToGain(s)), s);
}

TEST(CurveShape, SetCurveClampsPowerAndFraction)
{
    const struct {
        float curvature;
        int power;
        float fraction;
    } cases[] = {{12.0f, 9, 0.9998995f}, {-1.0f, 0, 0.0000095f}, {2.5f, 2, 0.4999995f}, {1.0f, 0, 0.9999995f}};
    for (const auto& c : cases) {
        CurveShape s;
        s.setCurve(c.curvature);
        EXPECT_EQ(s.power, c.power) << c.curvature;
        EXPECT_NEAR(s.fraction, c.fraction, 2e-6f) << c.curvature;
        EXPECT_EQ(s.curvature, c.curvature);
        // The low edge lies above the high edge, so no position falls inside the window and the
        // first exponential lookup has to build it.
        EXPECT_EQ(s.lowPos, 2.0f);
        EXPECT_EQ(s.midPos, 0.5f);
        EXPECT_EQ(s.highPos, -1.0f);
        EXPECT_EQ(s.halfWidth, 0.02f);
    }
}

TEST(CurveShape, PowerCurve)
{
    CurveShape s;
    s.setCurve(2.5f);
    // The curve blends two neighbouring powers by the fraction: (1 - fraction) * p^power +
    // fraction * p^(power + 1). The weights add up to 1, so the value at p = 1 is 1 whatever the
    // curvature.
    for (float p : {0.0f, 0.3f, 0.7f, 1.0f})
        EXPECT_NEAR(s.powerAt(p), 0.5f * (p * p + p * p * p), 1e-6f) << p;
    s.setCurve(1.0f);
    EXPECT_NEAR(s.powerAt(0.37f), 0.37f, 1e-6f);
    s.setCurve(0.0f);
    EXPECT_NEAR(s.powerAt(0.0f), 1.0f - s.fraction, 1e-7f);
    for (float c : {0.0f, 0.5f, 3.3f, 10.0f, 20.0f}) {
        s.setCurve(c);
        EXPECT_NEAR(s.powerAt(1.0f), 1.0f, 1e-6f) << c;
        EXPECT_NEAR(powerCurveAt(0.6f, c), s.powerAt(0.6f), 1e-6f) << c;
    }
}

TEST(CurveShape, ExponentialRisesFromZeroToOne)
{
    for (float c : {0.5f, 2.0f, 5.0f, 10.0f}) {
        CurveShape s;
        s.setCurve(c);
        EXPECT_NEAR(s.exponentialAt(0.0f), 0.0f, 1e-5f) << c;
        EXPECT_NEAR(s.exponentialAt(1.0f), 1.0f, 1e-5f) << c;
        // Against the exact normalised exponential (2^(k(q-1)) - 2^-k) / (1 - 2^-k).
        const double k = 3.3149889 * c;
        for (float q : {0.1f, 0.33f, 0.6f, 0.9f}) {
            const double exact = (std::pow(2.0, k * (q - 1.0)) - std::pow(2.0, -k)) / (1.0 - std::pow(2.0, -k));
            EXPECT_NEAR(s.exponentialAt(q), exact, 0.01) << c << " at " << q;
        }
        // Clamped positions.
        EXPECT_NEAR(s.exponentialAt(-3.0f), 0.0f, 1e-5f);
        EXPECT_NEAR(s.exponentialAt(7.0f), 1.0f, 1e-5f);
    }
}

TEST(CurveShape, WindowIsReusedInsideItsWidth)
{
    CurveShape s;
    s.setCurve(4.0f);
    const float at40 = s.exponentialAt(0.40f);
    EXPECT_EQ(s.midPos, 0.40f);
    EXPECT_FLOAT_EQ(s.lowPos, 0.38f);
    EXPECT_FLOAT_EQ(s.highPos, 0.42f);
    EXPECT_EQ(at40, s.midValue);
    // Saved before the next lookup, because a rebuild would replace it.
    const float highValue = s.highValue;
    const float at41 = s.exponentialAt(0.41f);
    EXPECT_EQ(s.midPos, 0.40f); // not rebuilt
    // 0.41 is halfway between the centre 0.40 and the edge 0.42, so the result is the midpoint of
    // the two stored values.
    EXPECT_FLOAT_EQ(at41, at40 + (0.41f - 0.40f) / (s.highPos - 0.40f) * (highValue - at40));
    s.exponentialAt(0.5f);
    EXPECT_EQ(s.midPos, 0.5f); // rebuilt
}

TEST(CurveShape, ZeroCurvatureIsTheStraightLine)
{
    CurveShape s;
    // For zero curvature the normalised exponential becomes 0 / 0, so this case needs its own path
    // to return the position unchanged.
    s.setCurve(0.0f);
    for (float p : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
        const float v = s.exponentialAt(p);
        EXPECT_FALSE(std::isnan(v));
        EXPECT_EQ(v, p);
    }
    // Tiny curvatures stay close to the line, without noise.
    s.setCurve(1e-6f);
    EXPECT_NEAR(s.exponentialAt(0.3f), 0.3f, 1e-3f);
}

TEST(QuadraticRamp, ReachesTheEndAndTheCurvePoint)
{
    for (float curve : {0.5f, 0.2f, 0.9f}) {
        QuadraticRamp r;
        // The curve argument sets how much of the distance is covered at half the length: with
        // 0.2, going from 1 to 3 over 64 steps, the value after 32 steps is 1.4.
        r.start(64.0f, 1.0f, 3.0f, curve);
        EXPECT_EQ(r.value, 1.0f);
        for (int i = 0; i < 32; ++i)
            r.step();
        EXPECT_NEAR(r.value, 1.0f + curve * 2.0f, 1e-4f) << curve;
        for (int i = 0; i < 32; ++i)
            r.step();
        EXPECT_NEAR(r.value, 3.0f, 1e-4f) << curve;
    }
    QuadraticRamp line;
    line.start(10.0f, 0.0f, 1.0f, 0.5f);
    // A curve of 0.5 is the straight line, so the increment stays constant at 1 / 10.
    EXPECT_EQ(line.incrementChange, 0.0f);
    EXPECT_FLOAT_EQ(line.increment, 0.1f);
}
