/*
 * Checks designers that split an analog filter of third or fourth order into two digital sections
 * run one after the other. Filters go in as polynomial factors with the lowest power first, so
 * poly({1000, 1}) is s + 1000. A design is judged either by exact coefficients, against sections
 * set by hand through setAnalog, or by the product of both section responses against the analog
 * ratio. Designs that are refused must return false and leave the sections as they were.
 */
#include "AnalogFilterDesigners.h"

#include "SectionResponse.h"

#include <gtest/gtest.h>

using sectiontest::Complex;
using sectiontest::poly;

namespace {

// The neutral second factor for a numerator or denominator that is given whole.
const Polynomial kOne = poly({1});

// The reference value: the undivided analog transfer function at s = j*omega, taken from the
// factors before any design has touched them.
Complex analogRatio(const Polynomial& numA, const Polynomial& numB, const Polynomial& denA,
                    const Polynomial& denB, double omega)
{
    const Complex s(0, omega);
    return sectiontest::polynomialAt(numA, s) * sectiontest::polynomialAt(numB, s) /
           (sectiontest::polynomialAt(denA, s) * sectiontest::polynomialAt(denB, s));
}

// Compares for exact equality on purpose: the expected section is set with the same rounded
// numbers the designer should arrive at. The sample rate is not compared.
bool sameCoefficients(const Biquad& a, const Biquad& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

bool sameCoefficients(const FirstOrder& a, const FirstOrder& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.a1 == b.a1;
}

} // namespace

TEST(AnalogFilterDesigners, ThirdOrderConstantNumeratorKeepsTheDcGain)
{
    // 5e9 / ((s + 1000)(s^2 + 400 s + 4e6)) with the factors in both orders.
    const Polynomial quadratic = poly({4e6f, 400, 1});
    const Polynomial linear = poly({1000, 1});
    const Polynomial numerator = poly({5e9f});
    // The designer has to find the quadratic itself, whichever denominator argument carries it, so
    // both orders must give the same sections.
    for (bool swapped : {false, true}) {
        Biquad b;
        FirstOrder f;
        ASSERT_TRUE(designThirdOrderCascade(b, f, numerator, kOne, swapped ? linear : quadratic,
                                            swapped ? quadratic : linear));
        // At 0 Hz only the constant terms count: 5e9 / (1000 * 4e6) = 1.25.
        const double dc = std::abs(sectiontest::responseOf(b, 0) * sectiontest::responseOf(f, 0));
        EXPECT_NEAR(dc, 5e9 / (1000.0 * 4e6), 1e-4);
        // The complex pair sits in the biquad (complex poles: a1^2 + 4 a2 < 0),
        // the real pole in the first-order low-pass.
        EXPECT_LT(double(b.a1) * b.a1 + 4.0 * b.a2, 0.0);
        FirstOrder expected;
        // setAnalog takes the highest power first, the reverse of poly: this is 1000 / (s + 1000).
        // Its gain at DC is 1, so the whole 1.25 has to come from the biquad.
        expected.setAnalog(0, 1000, 1, 1000);
        EXPECT_TRUE(sameCoefficients(f, expected));
    }
}

TEST(AnalogFilterDesigners, ThirdOrderFollowsTheAnalogResponse)
{
    struct Case {
        const char* name;
        Polynomial numA, numB, denA, denB;
    };
    // The factors change sides and kinds between the cases. For example s^2 + 21000 s + 1e8 has
    // two real roots, as 21000^2 exceeds 4e8, while s^2 + 400 s + 4e6 has a complex pair.
    const Case cases[] = {
        {"one zero", poly({0, 2000}), kOne, poly({1000, 1}), poly({4e6f, 400, 1})},
        {"two real zeros", poly({2e5f, 3000, 1}), kOne, poly({4e6f, 400, 1}), poly({1000, 1})},
        {"complex zeros", poly({9e6f, 300, 1}), kOne, poly({500, 1}), poly({1e7f, 2000, 1})},
        {"three zeros, factored", poly({9e6f, 300, 1}), poly({0, 1}), poly({600, 1}), poly({2e7f, 1500, 1})},
        {"three real poles", poly({1}), poly({1e11f}), poly({1e8f, 2.1e4f, 1}), poly({800, 1})},
        {"three real zeros", poly({6e9f, 1.1e7f, 6000, 1}), kOne, poly({2e8f, 3.02e4f, 1}), poly({300, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Biquad b;
        FirstOrder f;
        // The designer takes no rate as an argument, so both sections must carry it before the
        // call, and it must match the rate given to warpedOmega below.
        b.sampleRate = f.sampleRate = 96000;
        ASSERT_TRUE(designThirdOrderCascade(b, f, c.numA, c.numB, c.denA, c.denB));
        for (double fr : {30.0, 300.0, 3000.0}) {
            const Complex h = sectiontest::responseOf(b, fr) * sectiontest::responseOf(f, fr);
            // The digital response at fr belongs to a slightly different analog frequency, because
            // the bilinear map bends the axis. The reference is therefore taken at the warped
            // omega.
            const Complex expected = analogRatio(c.numA, c.numB, c.denA, c.denB, sectiontest::warpedOmega(fr, 96000));
            // The first-order section is magnitude matched, not a plain bilinear map.
            EXPECT_NEAR(std::abs(h), std::abs(expected), 0.01 * std::abs(expected)) << fr << " Hz";
        }
    }
}

TEST(AnalogFilterDesigners, ThreeRealPolesPutPoleZeroIntoTheFirstOrderSection)
{
    const Polynomial den = poly({8e10f, 8.108e8f, 108100, 1}); // (s + 100)(s + 8000)(s + 100000)
    double re[3], im[3];
    // The expected sections below are built from the real parts alone and in the order findRoots
    // lists them, so three purely real roots are a precondition here.
    ASSERT_EQ(den.findRoots(re, im), 3);
    for (double v : im)
        ASSERT_EQ(v, 0.0);
    Biquad b;
    FirstOrder f;
    ASSERT_TRUE(designThirdOrder(b, f, poly({1e6f}), den));
    FirstOrder expected;
    // The root listed first goes to the first-order section as p / (s + p), which has a gain of 1
    // at DC.
    expected.setAnalog(0, float(-re[0]), 1, float(-re[0]));
    EXPECT_TRUE(sameCoefficients(f, expected));
    // The other two roots multiply out to s^2 - (r1 + r2) s + r1 r2. The sums are made in double
    // and rounded once, since the comparison is exact.
    const float q1 = float(-(re[1] + re[2]));
    const float q0 = float(re[1] * re[2]);
    Biquad expectedBiquad;
    // The factor p put into the first-order numerator is divided out here. If the first root is
    // -100, the constant is 1e6 / 100 = 1e4 and the denominator s^2 + 108000 s + 8e8.
    expectedBiquad.setAnalog(0, 0, 1e6f / float(-re[0]), 1, q1, q0);
    EXPECT_TRUE(sameCoefficients(b, expectedBiquad));
}

TEST(AnalogFilterDesigners, ThirdOrderRefusesWrongDegreesAndLeavesTheSections)
{
    // Each row is a pair of denominator factors. It is the degree of the product that counts, and
    // a highest coefficient of zero does not raise it.
    const Polynomial bad[][2] = {
        {poly({1, 2, 1}), kOne},         // second order
        {poly({1, 2, 1, 0}), kOne},      // a zero highest coefficient
        {poly({0, 1}), poly({1, 1, 1})}, // a pole at s = 0 would divide by zero
        {poly({1, 1, 1, 1, 1}), kOne},   // fourth order
    };
    for (const auto& d : bad) {
        Biquad b;
        FirstOrder f;
        // Marker values, so that a section written to before the refusal would differ from its
        // copy.
        b.b0 = 0.5f;
        f.b0 = 0.25f;
        const Biquad before = b;
        const FirstOrder beforeFirst = f;
        EXPECT_FALSE(designThirdOrderCascade(b, f, poly({1}), kOne, d[0], d[1]));
        EXPECT_TRUE(sameCoefficients(b, before));
        EXPECT_TRUE(sameCoefficients(f, beforeFirst));
    }
    Biquad b;
    FirstOrder f;
    // The denominator (s + 1)^3 is valid here, so the refusal comes from the numerator of fourth
    // order.
    EXPECT_FALSE(designThirdOrderCascade(b, f, poly({1, 1, 1, 1, 1}), kOne, poly({1, 3, 3, 1}), kOne));
}

TEST(AnalogFilterDesigners, FourthOrderMakesMonicAndPutsTheGainLast)
{
    // 3e10 (s + 500) / (2 (s^2 + 300 s + 1e6)(s^2 + 3000 s + 9e7))
    Polynomial numA = poly({1.5e13f, 3e10f});
    // These are not const because the designer divides each factor by its highest coefficient in
    // place.
    Polynomial numB = poly({1});
    Polynomial denA = poly({2e6f, 600, 2});
    Polynomial denB = poly({9e7f, 3000, 1});
    // Kept for the reference response: the rewritten factors have lost the gain 3e10 / 2 = 1.5e10.
    const Polynomial numAOriginal = numA, denAOriginal = denA;
    Biquad first, second;
    first.sampleRate = second.sampleRate = 96000;
    ASSERT_TRUE(designFourthOrderCascade(first, second, numA, numB, denA, denB));
    // The highest coefficient sits at count - 1, and after the design it is exactly 1, also for
    // the constant numB.
    for (const Polynomial* p : {&numA, &numB, &denA, &denB})
        EXPECT_EQ(p->coefficients[p->count - 1], 1.0f);
    EXPECT_FLOAT_EQ(numA.coefficients[0], 500.0f);

    // The one zero goes into the first biquad, the gain g = 3e10 / 2 into the second.
    Biquad expectedFirst;
    expectedFirst.sampleRate = 96000;
    // (s + 500) / (s^2 + 300 s + 1e6), still without any gain.
    expectedFirst.setAnalog(0, 1, 500, 1, 300, 1e6f);
    EXPECT_TRUE(sameCoefficients(first, expectedFirst));
    Biquad expectedSecond;
    expectedSecond.sampleRate = 96000;
    expectedSecond.setAnalog(0, 0, 1.5e10f, 1, 3000, 9e7f);
    EXPECT_TRUE(sameCoefficients(second, expectedSecond));

    for (double fr : {50.0, 500.0, 5000.0}) {
        const Complex h = sectiontest::responseOf(first, fr) * sectiontest::responseOf(second, fr);
        const Complex expected = analogRatio(numAOriginal, kOne, denAOriginal, denB, sectiontest::warpedOmega(fr, 96000));
        // The complex difference is tested, so the phase has to agree as well as the magnitude.
        EXPECT_LT(std::abs(h - expected), 1e-3 * std::abs(expected)) << fr << " Hz";
    }
}

TEST(AnalogFilterDesigners, SortedFourthOrderPairsNeighbouringRoots)
{
    // Poles -100, -20000, -300, -50000 in that order of the factors: sorted,
    // the first biquad gets the two lowest real parts (-50000, -20000).
    Polynomial numA = poly({1});
    Polynomial numB = poly({1e18f});
    Polynomial denA = poly({2e6f, 20100, 1});   // (s + 100)(s + 20000)
    Polynomial denB = poly({1.5e7f, 50300, 1}); // (s + 300)(s + 50000)
    Biquad first, second;
    ASSERT_TRUE(designFourthOrderCascadeSorted(first, second, numA, numB, denA, denB));
    Biquad expected;
    // (s + 50000)(s + 20000) = s^2 + 70000 s + 1e9. Only a1 and a2 are compared, so the numerator
    // given here plays no part. They are compared with a tolerance because the factors are rebuilt
    // from computed roots.
    expected.setAnalog(0, 0, 1, 1, 70000, 1e9f);
    EXPECT_NEAR(first.a1, expected.a1, 1e-5);
    EXPECT_NEAR(first.a2, expected.a2, 1e-5);

    // Unsorted, the factors stay as given.
    numA = poly({1});
    // All four are filled in afresh, because a design may have rewritten its arguments.
    numB = poly({1e18f});
    denA = poly({2e6f, 20100, 1});
    denB = poly({1.5e7f, 50300, 1});
    ASSERT_TRUE(designFourthOrderCascade(first, second, numA, numB, denA, denB));
    // The given factor (s + 100)(s + 20000), not regrouped.
    expected.setAnalog(0, 0, 1, 1, 20100, 2e6f);
    EXPECT_NEAR(first.a1, expected.a1, 1e-5);
    EXPECT_NEAR(first.a2, expected.a2, 1e-5);
}

TEST(AnalogFilterDesigners, FourthOrderWithoutAPartnerLeavesTheSections)
{
    // Zeros: a real one first, then a complex pair: the real zero finds no
    // real partner.
    Polynomial numA = poly({5, 1});
    Polynomial numB = poly({1e6f, 100, 1});
    Polynomial denA = poly({2e6f, 20100, 1});
    Polynomial denB = poly({1.5e7f, 50300, 1});
    Biquad first, second;
    first.b0 = 0.5f;
    second.b0 = 0.25f;
    // The zero at -5 is real, while s^2 + 100 s + 1e6 has a complex pair, so no two real zeros can
    // share a biquad.
    EXPECT_FALSE(designFourthOrderCascade(first, second, numA, numB, denA, denB));
    EXPECT_EQ(first.b0, 0.5f);
    EXPECT_EQ(second.b0, 0.25f);

    // A third-order denominator.
    numA = poly({1});
    denA = poly({1, 3, 3, 1});
    numB = poly({1});
    denB = poly({1});
    EXPECT_FALSE(designFourthOrder(first, second, numA, denA));
    // The marker from above must have survived this second refusal too.
    EXPECT_EQ(first.b0, 0.5f);
}
