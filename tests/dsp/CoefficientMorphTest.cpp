/*
 * Checks how filter coefficients move between two end sections as a position runs from 0 to 1. A
 * test fills endA and endB, sets needsPrepare, attaches targets and a listener, and then calls
 * setPosition, which writes the blended coefficients and reports them. First-order sections blend
 * corner and gain geometrically; a biquad blends directly or, when its roots are real, through two
 * first-order morphs.
 */
#include "CoefficientMorph.h"

#include "SectionResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Copies the coefficients at each call, so earlier sets can still be compared after later position
// changes. First-order sets hold b0, b1, a1 and biquad sets five values, so the size tells them
// apart.
struct RecordingListener : MorphListener {
    std::vector<int32_t> tags;
    std::vector<std::vector<float>> sets;
    void firstOrderChanged(int32_t tag, const float* set) override
    {
        tags.push_back(tag);
        sets.push_back({set[0], set[1], set[2]});
    }
    void biquadChanged(int32_t tag, const float* set) override
    {
        tags.push_back(tag);
        sets.push_back({set[0], set[1], set[2], set[3], set[4]});
    }
};

// The angle whose tangent is the analog corner over 2 fs.
double poleAngle(const FirstOrder& f)
{
    // Feedback is added in these sections, so a low corner has a1 close to 1: a1 = 0.9 gives v =
    // -0.9 and a tangent of 0.1 / 1.9 = 0.053. The clamp keeps 1 - v away from zero.
    const double v = std::clamp(-double(f.a1), -0.997, 0.997);
    return std::atan((1 + v) / (1 - v));
}

} // namespace

// At 0 and 1 the end coefficients arrive unchanged, with no rounding from the blend. Halfway, the
// corner is the geometric mean, near 632 Hz for 200 and 2000 Hz rather than 1100 Hz. Each of the
// three setPosition calls notifies the listener once.
TEST(FirstOrderMorph, EndsExactAndCornersMoveGeometrically)
{
    FirstOrderMorph morph;
    morph.endA.setCutoff(200.0f);
    morph.endB.setCutoff(2000.0f);
    morph.needsPrepare = 1;
    FirstOrder target, second;
    RecordingListener listener;
    morph.setTargets(&target, &second, 7, &listener, nullptr);

    morph.setPosition(0.0f);
    EXPECT_EQ(target.b0, morph.endA.b0);
    EXPECT_EQ(target.b1, morph.endA.b1);
    EXPECT_EQ(target.a1, morph.endA.a1);
    morph.setPosition(1.0f);
    EXPECT_EQ(second.b0, morph.endB.b0);
    EXPECT_EQ(second.a1, morph.endB.a1);

    morph.setPosition(0.5f);
    const double expected = std::sqrt(poleAngle(morph.endA) * poleAngle(morph.endB));
    EXPECT_NEAR(poleAngle(target), expected, 1e-6);
    // Geometric gain: sqrt(b0A b0B).
    EXPECT_NEAR(target.b0, std::sqrt(double(morph.endA.b0) * morph.endB.b0), 1e-6);
    ASSERT_EQ(listener.tags.size(), 3u);
    EXPECT_EQ(listener.tags[2], 7);
    EXPECT_EQ(listener.sets[2][2], target.a1);
}

// A high-pass blocks DC only while b0 + b1 = 0, so the blend must give exactly opposite values at
// positions between the ends, where nothing is copied.
TEST(FirstOrderMorph, HighPassEndsKeepTheirZeroAtDc)
{
    FirstOrderMorph morph;
    morph.endA.setHighpass(50.0f);
    morph.endB.setHighpass(900.0f);
    morph.needsPrepare = 1;
    FirstOrder target;
    morph.setTargets(&target, nullptr, 0, nullptr, nullptr);
    for (float x : {0.1f, 0.37f, 0.5f, 0.93f}) {
        morph.setPosition(x);
        EXPECT_EQ(target.b1, -target.b0) << x;
        EXPECT_LT(std::abs(sectiontest::responseOf(target, 0)), 1e-9);
    }
}

TEST(FirstOrderMorph, FlatEndBlendsFromUnity)
{
    FirstOrderMorph morph;
    // endA keeps its default coefficients and serves as the flat end. Position 1e-6 is used below
    // instead of 0 so that the blend itself runs rather than the end copy.
    morph.endB.setLowShelf(300.0f, 4.0f);
    morph.needsPrepare = 1;
    FirstOrder target;
    morph.setTargets(&target, nullptr, 0, nullptr, nullptr);
    morph.setPosition(1e-6f);
    // Right next to the flat end the section is nearly flat.
    EXPECT_NEAR(std::abs(sectiontest::responseOf(target, 0)), 1.0, 1e-3);
    morph.setPosition(0.5f);
    const double dc = std::abs(sectiontest::responseOf(target, 0));
    EXPECT_GT(dc, 1.2);
    EXPECT_LT(dc, 3.5);
}

TEST(BiquadMorph, ComplexEndsBlendThroughAnglesAndDcFactors)
{
    BiquadMorph morph;
    morph.endA.setPeak(6.0f, 500.0f, 2.0f);
    morph.endB.setPeak(-6.0f, 3000.0f, 0.7f);
    morph.needsPrepare = 1;
    Biquad target;
    RecordingListener listener;
    morph.setTargets(&target, nullptr, 3, nullptr, &listener);
    morph.setPosition(0.0f);
    EXPECT_EQ(morph.split, 0);
    EXPECT_EQ(target.b0, morph.endA.b0);
    EXPECT_EQ(target.a2, morph.endA.a2);
    morph.setPosition(1.0f);
    EXPECT_EQ(target.b1, morph.endB.b1);
    EXPECT_EQ(target.a1, morph.endB.a1);
    for (float x : {0.25f, 0.5f, 0.75f}) {
        morph.setPosition(x);
        // Poles stay inside the unit circle: |a2| < 1 and |a1| < 1 - a2.
        EXPECT_LT(std::fabs(target.a2), 1.0f);
        // The bound is 1 - a2, not 1 + a2, because the feedback terms are added: the denominator
        // is 1 - a1/z - a2/z^2.
        EXPECT_LT(std::fabs(target.a1), 1.0f - target.a2);
        // The gain at DC blends geometrically between the ends' (both 1).
        EXPECT_NEAR(std::abs(sectiontest::responseOf(target, 0)), 1.0, 0.01);
    }
    ASSERT_EQ(listener.tags.size(), 5u);
    EXPECT_EQ(listener.tags[4], 3);
    EXPECT_EQ(listener.sets[4].size(), 5u);
}

TEST(BiquadMorph, RealRootsRunThroughTwoFirstOrderMorphs)
{
    BiquadMorph morph;
    // Products of two first-order low-passes: every root real.
    FirstOrder p, q;
    p.setCutoff(100.0f);
    q.setCutoff(1000.0f);
    // Multiplies two sections into one biquad. With added feedback, (1 - f/z)(1 - g/z) gives a1 =
    // f + g and a2 = -f * g, hence the minus sign.
    auto product = [](Biquad& b, const FirstOrder& f, const FirstOrder& g) {
        b.b0 = f.b0 * g.b0;
        b.b1 = f.b0 * g.b1 + f.b1 * g.b0;
        b.b2 = f.b1 * g.b1;
        b.a1 = f.a1 + g.a1;
        b.a2 = -f.a1 * g.a1;
    };
    product(morph.endA, p, q);
    p.setCutoff(400.0f);
    q.setCutoff(4000.0f);
    product(morph.endB, p, q);
    morph.needsPrepare = 1;
    Biquad target;
    morph.setTargets(&target, nullptr, 0, nullptr, nullptr);
    morph.setPosition(0.0f);
    // split is read after setPosition because the ends are analysed there. In this mode the ends
    // are rebuilt from two first-order factors, so responses are compared within 1e-4 instead of
    // coefficients exactly.
    EXPECT_EQ(morph.split, 1);
    for (double f : {50.0, 500.0, 5000.0})
        EXPECT_NEAR(std::abs(sectiontest::responseOf(target, f)), std::abs(sectiontest::responseOf(morph.endA, f)), 1e-4);
    morph.setPosition(1.0f);
    for (double f : {50.0, 500.0, 5000.0})
        EXPECT_NEAR(std::abs(sectiontest::responseOf(target, f)), std::abs(sectiontest::responseOf(morph.endB, f)), 1e-4);
    morph.setPosition(0.5f);
    // Halfway the corners sit between the ends': 1 kHz is attenuated less
    // than by A and more than by B.
    const double mid = std::abs(sectiontest::responseOf(target, 1000.0));
    EXPECT_GT(mid, std::abs(sectiontest::responseOf(morph.endA, 1000.0)));
    EXPECT_LT(mid, std::abs(sectiontest::responseOf(morph.endB, 1000.0)));
}
