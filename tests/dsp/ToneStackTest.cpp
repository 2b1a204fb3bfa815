/*
 * Checks the tone stack designs against references computed another way. Component values go both
 * to a design function, which fills the digital sections, and to a nodal analysis of the same
 * network, and the responses are compared at a shared list of frequencies. Digital sections are
 * compared at warped analog frequencies, because the bilinear transform bends the frequency axis.
 * References come back in the order of the jobs, so the tests walk cases and jobs in step. Other
 * tests cover refused designs, which must leave the sections as they were, and the root-finding
 * helpers.
 */
#include "ToneStack.h"
#include "ToneStackVariants.h"

#include "SectionResponse.h"

#include <gtest/gtest.h>

#include <vector>

using sectiontest::Complex;

namespace {

// Resistances in ohms and capacitances in farads, in the order in which toneStackCoefficients and
// designToneStack take them.
struct ToneStackValues {
    const char* name;
    float Rs, Rt1, C1, R4, Rt2, C2, Rb, C3, Rm, RL;

    // Keeps the field order, which the nodal jobs rely on. Widening the floats hands the solver
    // the same rounded values that the design functions get.
    std::vector<double> list() const { return {Rs, Rt1, C1, R4, Rt2, C2, Rb, C3, Rm, RL}; }
};

const ToneStackValues kReference = {"reference", 1000, 125000, 250e-12f, 56000, 125000, 20e-9f,
                                    100000, 20e-9f, 12500, 1e6f};

// kReference has to be defined first, because the first entry copies it and initialisation follows
// the order of definition. Rt1 and Rt2 act as the two parts of one control: 125000 + 125000, 0 +
// 250000 and 250000 + 0 in the first three entries.
const std::vector<ToneStackValues> kToneStacks = {
    kReference,
    {"treble full up, no source resistance", 0, 0, 250e-12f, 56000, 250000, 20e-9f, 100000, 20e-9f, 12500, 1e6f},
    {"treble full down", 1000, 250000, 250e-12f, 56000, 0, 20e-9f, 100000, 20e-9f, 12500, 1e6f},
    {"large values", 52000, 300000, 1e-9f, 150000, 700000, 100e-9f, 1e6f, 47e-9f, 25000, 240000},
    {"bass and middle low", 10000, 110000, 470e-12f, 100000, 110000, 22e-9f, 2500, 22e-9f, 500, 500000},
};

// The reference responses are indexed by this list too. 20 Hz is the one entry under 50 Hz, where
// the variant tests allow a wider tolerance, and 15000 Hz stays under half of 44100.
const std::vector<double> kFrequencies = {20, 100, 400, 1000, 3000, 8000, 15000};

// H(s) = s (n0 + n1 s + n2 s^2) / (d0 + d1 s + d2 s^2 + d3 s^3), with coefficients in ascending
// powers. For the reference network at 100 Hz omega is 628.3, the numerator has a magnitude of
// about 1.61e6 and the denominator about 3.57e6, which gives 0.451.
Complex analogToneStack(const ToneStackCoefficients& c, double omega)
{
    const Complex s(0.0, omega);
    return s * sectiontest::polynomialAt(c.n, 3, s) / sectiontest::polynomialAt(c.d, 4, s);
}

ToneStackCoefficients coefficientsOf(const ToneStackValues& v)
{
    return toneStackCoefficients(v.Rs, v.Rt1, v.C1, v.R4, v.Rt2, v.C2, v.Rb, v.C3, v.Rm, v.RL);
}

// The design works at the rate stored in the sections, so a caller that needs another rate sets
// sampleRate first. The result is false when the network is refused.
bool designFor(const ToneStackValues& v, Biquad& b, FirstOrder& f)
{
    return designToneStack(b, f, v.Rs, v.Rt1, v.C1, v.R4, v.Rt2, v.C2, v.Rb, v.C3, v.Rm, v.RL);
}

} // namespace

TEST(ToneStack, CoefficientsOfTheReferenceNetwork)
{
    const ToneStackCoefficients c = coefficientsOf(kReference);
    EXPECT_NEAR(c.n[0], 2559.38, 2559.38 * 1e-5);
    EXPECT_NEAR(c.n[1], 0.7955, 0.7955 * 1e-4);
    EXPECT_NEAR(c.n[2], 1.0825e-4, 1.0825e-4 * 1e-4);
    EXPECT_FLOAT_EQ(c.d[0], 1.2375e6f);
    EXPECT_NEAR(c.d[1], 5757.36, 5757.36 * 1e-5);
    EXPECT_NEAR(c.d[2], 3.55275, 3.55275 * 1e-5);
    EXPECT_NEAR(c.d[3], 1.93153e-4, 1.93153e-4 * 1e-5);

    // Towards high frequencies the response nears n2 / d3 = 1.0825e-4 / 1.93153e-4 = 0.560, which
    // the 0.542 at 10 kHz already approaches.
    const double expected[][2] = {{100, 0.451}, {1000, 0.238}, {10000, 0.542}};
    for (const auto& e : expected)
        EXPECT_NEAR(std::abs(analogToneStack(c, 2 * M_PI * e[0])), e[1], 0.0006) << e[0] << " Hz";
}

namespace {

// A bilinear design shows at digital frequency f what the analog network does at 2 x rate x tan(pi
// f / rate). At 44100 Hz, 15000 Hz corresponds to about 25.6 kHz, so an unwarped reference would
// disagree near the top.
std::vector<double> warpedOmegas(float rate)
{
    std::vector<double> omegas;
    for (double f : kFrequencies)
        omegas.push_back(sectiontest::warpedOmega(f, rate));
    return omegas;
}

} // namespace

TEST(ToneStack, ClosedFormAgreesWithNodalAnalysis)
{
    // No warping here, as both sides of this comparison are analog.
    std::vector<double> omegas;
    for (double f : kFrequencies)
        omegas.push_back(2 * M_PI * f);
    std::vector<sectiontest::NodalJob> jobs;
    for (const ToneStackValues& v : kToneStacks)
        jobs.push_back({"third", v.list(), omegas});
    const auto references = sectiontest::nodalResponses(jobs);
    ASSERT_EQ(references.size(), jobs.size());
    for (size_t j = 0; j < kToneStacks.size(); ++j) {
        const ToneStackValues& v = kToneStacks[j];
        SCOPED_TRACE(v.name);
        const std::vector<Complex>& reference = references[j];
        ASSERT_EQ(reference.size(), omegas.size());
        const ToneStackCoefficients c = coefficientsOf(v);
        for (size_t k = 0; k < omegas.size(); ++k) {
            const Complex h = analogToneStack(c, omegas[k]);
            // Takes the size of the complex difference, so a phase error counts too. The 1e-7
            // keeps the bound usable where the reference is close to zero.
            EXPECT_LT(std::abs(h - reference[k]), 1e-4 * std::abs(reference[k]) + 1e-7)
                << kFrequencies[k] << " Hz: " << h << " against " << reference[k];
        }
    }
}

TEST(ToneStack, SectionsFollowTheNetworkAtEveryRate)
{
    const float rates[] = {44100.0f, 96000.0f};
    std::vector<sectiontest::NodalJob> jobs;
    for (float rate : rates)
        for (const ToneStackValues& v : kToneStacks)
            jobs.push_back({"third", v.list(), warpedOmegas(rate)});
    const auto references = sectiontest::nodalResponses(jobs);
    ASSERT_EQ(references.size(), jobs.size());
    size_t job = 0;
    for (float rate : rates) {
        for (const ToneStackValues& v : kToneStacks) {
            SCOPED_TRACE(std::string(v.name) + " at " + std::to_string(rate));
            // The loops nest as they did when the jobs were built; otherwise job++ would pair a
            // network with the wrong reference. Two rates and five networks make ten jobs.
            const std::vector<Complex>& reference = references[job++];
            ASSERT_EQ(reference.size(), kFrequencies.size());
            Biquad b;
            FirstOrder f;
            // Set before the design, which computes its coefficients for this rate and must leave
            // the field unchanged.
            b.sampleRate = f.sampleRate = rate;
            ASSERT_TRUE(designFor(v, b, f));
            EXPECT_EQ(b.sampleRate, rate);
            EXPECT_EQ(f.sampleRate, rate);
            for (size_t k = 0; k < kFrequencies.size(); ++k) {
                const Complex h = sectiontest::responseOf(b, kFrequencies[k]) *
                                  sectiontest::responseOf(f, kFrequencies[k]);
                // The first-order section is magnitude matched rather than a
                // plain bilinear map, hence the looser bound.
                EXPECT_NEAR(std::abs(h), std::abs(reference[k]), 0.01 * std::abs(reference[k]) + 1e-6)
                    << kFrequencies[k] << " Hz";
            }
            // The factor s: no response at DC (up to the rounding of the
            // coefficients, which the poles near z = 1 magnify).
            EXPECT_EQ(std::abs(analogToneStack(coefficientsOf(v), 0.0)), 0.0);
            EXPECT_LT(std::abs(sectiontest::responseOf(b, 0) * sectiontest::responseOf(f, 0)), 1e-3);
        }
    }
}

TEST(ToneStack, ReferenceMagnitudesFromTheDigitalSections)
{
    Biquad b;
    FirstOrder f;
    // At 96 kHz the warping is slight at these frequencies, about 0.04 percent at 1000 Hz, so the
    // analog magnitudes can serve as expected values.
    b.sampleRate = f.sampleRate = 96000.0f;
    ASSERT_TRUE(designFor(kReference, b, f));
    const double expected[][2] = {{100, 0.451}, {1000, 0.238}};
    for (const auto& e : expected)
        EXPECT_NEAR(std::abs(sectiontest::responseOf(b, e[0]) * sectiontest::responseOf(f, e[0])), e[1], 0.003)
            << e[0] << " Hz";
}

TEST(ToneStack, MissingReactanceIsRefusedAndLeavesTheSections)
{
    for (int which = 0; which < 4; ++which) {
        // The conditional below yields the field itself, so each pass zeroes one of C1, C2, C3 and
        // Rb in a fresh copy.
        ToneStackValues v = kReference;
        (which == 0 ? v.C1 : which == 1 ? v.C2 : which == 2 ? v.C3 : v.Rb) = 0.0f;
        Biquad b;
        FirstOrder f;
        // Nonzero values show up any write made before the refusal.
        b.b0 = 0.25f;
        b.a1 = 0.5f;
        f.b0 = 0.75f;
        f.a1 = 0.125f;
        EXPECT_FALSE(designFor(v, b, f)) << which;
        EXPECT_EQ(b.b0, 0.25f);
        EXPECT_EQ(b.a1, 0.5f);
        EXPECT_EQ(b.b1, 0.0f);
        EXPECT_EQ(f.b0, 0.75f);
        EXPECT_EQ(f.a1, 0.125f);
    }
}

// ---------------------------------------------------------------------------
// The variants

namespace {

// One network with its two designed sections. scale carries the flat gain that the sections leave
// out; it stays 1 except for the divider.
struct FourthOrderCase {
    std::string label;
    Biquad first, second;
    double scale = 1.0;
};

// A failed ASSERT ends this function and not the calling test, so the remaining cases still run.
// The bound on the complex difference is 1 percent at 20 Hz and 0.2 percent from 100 Hz up.
void expectSectionsMatch(const FourthOrderCase& c, const std::vector<Complex>& reference)
{
    SCOPED_TRACE(c.label);
    ASSERT_EQ(reference.size(), kFrequencies.size());
    for (size_t k = 0; k < kFrequencies.size(); ++k) {
        const Complex h = sectiontest::responseOf(c.first, kFrequencies[k]) *
                          sectiontest::responseOf(c.second, kFrequencies[k]) * c.scale;
        // Both biquads are plain bilinear maps: only float rounding remains,
        // which poles close to z = 1 magnify at the lowest frequencies.
        const double tolerance = kFrequencies[k] < 50 ? 1e-2 : 2e-3;
        EXPECT_LT(std::abs(h - reference[k]), tolerance * std::abs(reference[k]) + 1e-6)
            << kFrequencies[k] << " Hz: " << h << " against " << reference[k];
    }
}

} // namespace

TEST(ToneStackVariants, FourthOrderNetworksAgreeWithNodalAnalysis)
{
    std::vector<FourthOrderCase> cases;
    std::vector<sectiontest::NodalJob> jobs;
    // No rate is assigned to the sections below, so this relies on their being constructed at
    // 44100 Hz.
    const std::vector<double> omegas = warpedOmegas(44100.0f);
    for (const ToneStackValues& v : kToneStacks) {
        {
            FourthOrderCase c;
            c.label = std::string("divider, ") + v.name;
            const float Ru = 470000, Rd = 220000, Cb = 120e-12f;
            float attenuation = 0.0f;
            EXPECT_TRUE(designToneStackWithDivider(c.first, c.second, v.Rs, v.Rt1, v.C1, v.R4, v.Rt2, v.C2, v.Rb,
                                                   v.C3, v.Rm, Ru, Rd, Cb, v.RL, attenuation));
            // With RL = 1e6, Rp is 220000 x 1e6 / 1220000 = 180328, and the attenuation is 180328
            // / 690000 = 0.2613. The denominator uses Rd itself and not Rp.
            const float Rp = Rd * v.RL / (Rd + v.RL);
            EXPECT_FLOAT_EQ(attenuation, Rp / (Ru + Rd));
            c.scale = attenuation;
            cases.push_back(c);
            // The values follow the order of the design call; attenuation is an output and is not
            // listed.
            jobs.push_back({"divider", {v.Rs, v.Rt1, v.C1, v.R4, v.Rt2, v.C2, v.Rb, v.C3, v.Rm, Ru, Rd, Cb, v.RL}, omegas});
        }
        {
            FourthOrderCase c;
            c.label = std::string("shunt, ") + v.name;
            const float Rc = 10000, Cs = 4.7e-9f, Rsh = 47000;
            EXPECT_TRUE(designToneStackWithShunt(c.first, c.second, v.Rs, v.Rt1, v.C1, v.R4, v.Rt2, v.C2, v.Rb, v.C3,
                                                 v.Rm, Rc, Cs, Rsh, v.RL));
            cases.push_back(c);
            jobs.push_back({"shunt", {v.Rs, v.Rt1, v.C1, v.R4, v.Rt2, v.C2, v.Rb, v.C3, v.Rm, Rc, Cs, Rsh, v.RL}, omegas});
        }
        {
            FourthOrderCase c;
            c.label = std::string("middle capacitor, ") + v.name;
            const float Cm = 10e-9f;
            EXPECT_TRUE(designToneStackWithMidCapacitor(c.first, c.second, v.Rs, v.Rt1, v.C1, v.R4, v.Rt2, v.C2,
                                                        v.Rb, v.C3, v.Rm, Cm, v.RL));
            cases.push_back(c);
            jobs.push_back({"midcap", {v.Rs, v.Rt1, v.C1, v.R4, v.Rt2, v.C2, v.Rb, v.C3, v.Rm, Cm, v.RL}, omegas});
        }
    }
    const auto references = sectiontest::nodalResponses(jobs);
    ASSERT_EQ(references.size(), jobs.size());
    // cases and jobs grew together, three for each of the five networks, so one index fits both.
    for (size_t k = 0; k < cases.size(); ++k)
        expectSectionsMatch(cases[k], references[k]);
}

TEST(ToneStackVariants, FourthOrderKernelsRefuseALowerDegree)
{
    const ToneStackValues& v = kReference;
    Biquad first, second;
    // Known values that a refused design must not touch. The same two sections go through the
    // three refusals and are checked at the end.
    first.b0 = 0.5f;
    second.b0 = 0.25f;
    // Without Cm the network is the third-order tone stack.
    EXPECT_FALSE(designToneStackWithMidCapacitor(first, second, v.Rs, v.Rt1, v.C1, v.R4, v.Rt2, v.C2, v.Rb,
                                                 v.C3, v.Rm, 0.0f, v.RL));
    EXPECT_FALSE(designToneStackWithShunt(first, second, v.Rs, v.Rt1, v.C1, v.R4, v.Rt2, v.C2, v.Rb, v.C3,
                                          v.Rm, 10000, 0.0f, 47000, v.RL));
    // Without Cb the divider is flat.
    float attenuation = -1.0f;
    EXPECT_FALSE(designToneStackWithDivider(first, second, v.Rs, v.Rt1, v.C1, v.R4, v.Rt2, v.C2, v.Rb, v.C3,
                                            v.Rm, 470000, 220000, 0.0f, v.RL, attenuation));
    EXPECT_EQ(attenuation, -1.0f);
    EXPECT_EQ(first.b0, 0.5f);
    EXPECT_EQ(second.b0, 0.25f);
}

TEST(ToneStackVariants, SplitByBisectionMatchesTheNetwork)
{
    std::vector<sectiontest::NodalJob> jobs;
    for (const ToneStackValues& v : kToneStacks)
        jobs.push_back({"third", v.list(), warpedOmegas(44100.0f)});
    const auto references = sectiontest::nodalResponses(jobs);
    ASSERT_EQ(references.size(), jobs.size());
    for (size_t j = 0; j < kToneStacks.size(); ++j) {
        const ToneStackValues& v = kToneStacks[j];
        SCOPED_TRACE(v.name);
        Biquad b;
        FirstOrder f;
        // The last argument, 1e6 rad/s, is the upper end of the search for the real pole.
        ASSERT_TRUE(designToneStackSplit(b, f, v.Rs, v.Rt1, v.C1, v.R4, v.Rt2, v.C2, v.Rb, v.C3, v.Rm, v.RL, 1e6f));
        const std::vector<Complex>& nodal = references[j];
        ASSERT_EQ(nodal.size(), kFrequencies.size());
        for (size_t k = 0; k < kFrequencies.size(); ++k) {
            const Complex h = sectiontest::responseOf(b, kFrequencies[k]) * sectiontest::responseOf(f, kFrequencies[k]);
            // Tighter than the 1 percent allowed for designToneStack, and on the complex
            // difference, so the phase of both sections has to fit as well.
            const double tolerance = kFrequencies[k] < 50 ? 1e-2 : 2e-3;
            EXPECT_LT(std::abs(h - nodal[k]), tolerance * std::abs(nodal[k]) + 1e-6) << kFrequencies[k] << " Hz: "
                << h << " against " << nodal[k];
        }
    }
}

TEST(ToneStackVariants, SplitWithoutASignChangeLeavesTheSections)
{
    const ToneStackValues& v = kReference;
    Biquad b;
    FirstOrder f;
    // With the reference values the slowest pole lies near 254 rad/s, so a search that ends at 1
    // rad/s finds no sign change.
    b.b0 = 0.5f;
    f.b0 = 0.25f;
    // The real pole lies far beyond 1 rad/s.
    EXPECT_FALSE(designToneStackSplit(b, f, v.Rs, v.Rt1, v.C1, v.R4, v.Rt2, v.C2, v.Rb, v.C3, v.Rm, v.RL, 1.0f));
    EXPECT_EQ(b.b0, 0.5f);
    EXPECT_EQ(f.b0, 0.25f);
}

TEST(ToneStackVariants, SecondOrderIsTheLimitOfALargeBassCapacitor)
{
    const ToneStackValues& v = kReference;
    Biquad second;
    designToneStackSecondOrder(second, v.Rs, v.Rt1, v.C1, v.R4, v.Rt2, v.C2, v.Rb, v.C3, v.Rm, v.RL);
    Biquad b;
    FirstOrder f;
    // 1e-3 farad in place of 20e-9 has an impedance of about 0.8 ohm at 200 Hz, close to a short
    // against the resistors around it. That is the limit the second-order design is compared with.
    ASSERT_TRUE(designToneStack(b, f, v.Rs, v.Rt1, v.C1, v.R4, v.Rt2, 1e-3f, v.Rb, v.C3, v.Rm, v.RL));
    for (double fr : {200.0, 1000.0, 5000.0}) {
        const double big = std::abs(sectiontest::responseOf(b, fr) * sectiontest::responseOf(f, fr));
        const double limit = std::abs(sectiontest::responseOf(second, fr));
        EXPECT_NEAR(big, limit, 0.01 * limit) << fr << " Hz";
    }
    // And it differs from the network with its real bass capacitor.
    ASSERT_TRUE(designToneStack(b, f, v.Rs, v.Rt1, v.C1, v.R4, v.Rt2, v.C2, v.Rb, v.C3, v.Rm, v.RL));
    // b and f now hold the redesigned network. At 50 Hz its 20 nF has about 159 kilohms, more than
    // the 100 kilohms of Rb, so a short no longer describes it.
    EXPECT_GT(std::abs(std::abs(sectiontest::responseOf(b, 50.0) * sectiontest::responseOf(f, 50.0)) -
                       std::abs(sectiontest::responseOf(second, 50.0))),
              0.02);
}

TEST(ToneStackVariants, CubicRootBisectionAndDeflation)
{
    // Ascending powers, so this is s - 5. The first midpoint of 0 to 10 is the root itself, hence
    // the exact comparison.
    const float line[4] = {-5, 1, 0, 0};
    EXPECT_EQ(findCubicRootBisect(line, 0, 10), 5.0f);
    // There is no sign change between 6 and 10, and the function answers that with 1000.
    EXPECT_EQ(findCubicRootBisect(line, 6, 10), 1000.0f);
    // Halving 0 to 7 never lands on 5 exactly, and the search stops at a narrow interval, so 0.1
    // is the accuracy to expect.
    EXPECT_NEAR(findCubicRootBisect(line, 0, 7), 5.0f, 0.1f);
    // Narrow intervals return their midpoint at once.
    EXPECT_EQ(findCubicRootBisect(line, 4.95f, 5.03f), (4.95f + 5.03f) * 0.5f);
    // A wide interval far from 0, where floats are spaced wider than 0.1,
    // still ends.
    const float far[4] = {-3e7f, 1, 0, 0};
    // Near 3e7 neighbouring floats are 2 apart, so an interval around the root cannot shrink to
    // 0.1.
    EXPECT_NEAR(findCubicRootBisect(far, 0, 1e8f), 3e7f, 8.0f);

    float cubic[4] = {-2, 1, -2, 1}; // (s - 2)(s^2 + 1)
    // Dividing by s - 2 gives 1, then -2 + 2 = 0, then 1 + 0 = 1, with the remainder -2 + 2 = 0.
    // The quotient s^2 + 1 takes the first three entries, and the fourth keeps its value.
    ASSERT_TRUE(deflateCubic(cubic, 2.0f));
    EXPECT_EQ(cubic[0], 1.0f);
    EXPECT_EQ(cubic[1], 0.0f);
    EXPECT_EQ(cubic[2], 1.0f);
    EXPECT_EQ(cubic[3], 1.0f);
    // A root of 0 is refused, and the array stays as the first call left it.
    EXPECT_FALSE(deflateCubic(cubic, 0.0f));
    EXPECT_EQ(cubic[0], 1.0f);
}

TEST(ToneStackVariants, FirstOrderPairCarriesTheQuadraticRatio)
{
    // Numerator a s^2 + b s + c over denominator d s^2 + e s + f.
    struct Case {
        float a, b, c, d, e, f;
    };
    // (s + 100)(s + 3000) / ((s + 500)(s + 20000)), a = 0 with two poles, and
    // complex poles replaced by the double pole of the same real part.
    const Case cases[] = {
        {1, 3100, 300000, 1, 20500, 1e7f},
        {0, 2, 6000, 2, 41000, 2e7f},
        {1, 3100, 300000, 1, 1000, 1e7f},
    };
    for (const Case& c : cases) {
        FirstOrder first, second;
        designFirstOrderPair(first, second, c.a, c.b, c.c, c.d, c.e, c.f);
        const double disc = double(c.e) * c.e - 4.0 * c.d * c.f;
        // In the third case 1e6 - 4e7 is negative. The complex pair with real part -500 becomes a
        // double pole there, so the constant term is 1e6 / 4 = 250000 = 500^2 in place of 1e7.
        const double eff = disc < 0 ? double(c.e) * c.e / (4.0 * c.d) : c.f; // double real pole
        for (double fr : {50.0, 500.0, 5000.0}) {
            const Complex s(0, sectiontest::warpedOmega(fr, first.sampleRate));
            const Complex expected = (double(c.a) * s * s + double(c.b) * s + double(c.c)) /
                                     (double(c.d) * s * s + double(c.e) * s + eff);
            const Complex h = sectiontest::responseOf(first, fr) * sectiontest::responseOf(second, fr);
            EXPECT_LT(std::abs(h - expected), 1e-4 * std::abs(expected)) << fr << " Hz";
        }
    }
    // d = 0: the first section flat, the second the first-order remainder.
    FirstOrder first, second;
    // This is (s + 100) / (s + 1000): without an s^2 term one pole is left, and it goes to the
    // second section.
    designFirstOrderPair(first, second, 0, 1, 100, 0, 1, 1000);
    EXPECT_EQ(first.b0, 1.0f);
    EXPECT_EQ(first.b1, 0.0f);
    EXPECT_EQ(first.a1, 0.0f);
    const Complex s(0, sectiontest::warpedOmega(300.0, second.sampleRate));
    EXPECT_LT(std::abs(sectiontest::responseOf(second, 300.0) - (s + 100.0) / (s + 1000.0)), 1e-5);
}
