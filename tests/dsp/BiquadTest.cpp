/*
 * Tests second-order filter sections in single precision (Biquad) and double precision (BiquadD).
 * The design methods turn analog prototypes or audio settings into five coefficients for the rate
 * held in sampleRate, and the runners then filter blocks of 32 samples, keeping their state in the
 * section between blocks. Designs are checked against a separately computed bilinear transform,
 * against gains at DC and Nyquist, and against each other; runners are checked against the
 * written-out recurrence and against one another. Designing leaves the state alone, so a section
 * can be redesigned between blocks without losing its history.
 */
#include "Biquad.h"

#include "FilterReference.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// 2 pi to single precision, as is the 3.1415927 used further down.
constexpr double kTwoPi = 6.2831855;

bool isIdentity(const Biquad& q)
{
    return q.b0 == 1.0f && q.b1 == 0.0f && q.b2 == 0.0f && q.a1 == 0.0f && q.a2 == 0.0f;
}

// Gains of the section at DC and at the Nyquist frequency, straight from the
// coefficients (z = 1 and z = -1).
double dcGain(const Biquad& q)
{
    // The feedback terms are added in the recurrence, y = ... + a1 y1 + a2 y2, so they appear in
    // the denominator with a minus sign.
    return (double(q.b0) + q.b1 + q.b2) / (1.0 - q.a1 - q.a2);
}

double nyquistGain(const Biquad& q)
{
    // At z = -1 the odd terms change sign, which turns -a1 into +a1. The sign of the result is
    // dropped because only the magnitude is compared.
    return std::fabs((double(q.b0) - q.b1 + q.b2) / (1.0 + q.a1 - q.a2));
}

// Evaluates the prototype at s = j omega: s squared is -omega squared, so the outer coefficients
// give the real part and the middle one the imaginary part.
double analogMagnitude(const AnalogPrototype& p, double omega)
{
    const double nr = p.N0 - p.N2 * omega * omega, ni = p.N1 * omega;
    const double dr = p.D0 - p.D2 * omega * omega, di = p.D1 * omega;
    return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}

// Pairs a design call with the analog transfer function it should realise. The prototype lists N2,
// N1, N0, D2, D1, D0, the coefficients of s squared, s and 1.
struct DesignCase {
    const char* name;
    float sampleRate;
    std::function<void(Biquad&)> design;
    AnalogPrototype prototype; // what the design stands for, written out here
};

std::vector<DesignCase> bilinearDesignCases()
{
    std::vector<DesignCase> cases;
    auto w = [](double f) { return kTwoPi * f; };
    {
        // Values such as 4e7f are widened from float, so the reference starts from the very number
        // the design receives.
        cases.push_back({"setAnalog", 44100.0f,
                         [](Biquad& q) { q.setAnalog(1.0f, 2000.0f, 4e7f, 1.0f, 8000.0f, 9e7f); },
                         {1.0, 2000.0, double(4e7f), 1.0, 8000.0, double(9e7f)}});
    }
    {
        const double W = w(1000.0);
        // The second argument multiplies W in the s term, so it acts as damping, the inverse of Q:
        // 1.2 gives a gain of 1/1.2 at the corner.
        cases.push_back({"setLowpass", 44100.0f, [](Biquad& q) { q.setLowpass(1000.0f, 1.2f); },
                         {0.0, 0.0, W * W, 1.0, double(1.2f) * W, W * W}});
    }
    {
        const double W = w(80.0);
        cases.push_back({"setHighpass", 48000.0f, [](Biquad& q) { q.setHighpass(80.0f, 1.2f); },
                         {1.0, 0.0, 0.0, 1.0, double(1.2f) * W, W * W}});
    }
    {
        const double W = w(2000.0);
        // Numerator and denominator share the same s term, which makes the gain exactly 1 at the
        // centre, where the other two terms cancel.
        cases.push_back({"setBandpass", 44100.0f, [](Biquad& q) { q.setBandpass(2000.0f, 0.5f); },
                         {0.0, 0.5 * W, 0.0, 1.0, 0.5 * W, W * W}});
    }
    {
        const double W = w(3000.0);
        cases.push_back({"setNotch", 44100.0f, [](Biquad& q) { q.setNotch(3000.0f, 0.3f); },
                         {1.0, 0.0, W * W, 1.0, double(0.3f) * W, W * W}});
    }
    {
        const double W = w(1500.0), A = std::pow(10.0, -6.0 / 20.0);
        // A is below 1 here and scales the numerator, so the denominator keeps its width whether
        // the setting boosts or cuts. At the centre the gain is A, about 0.501 for -6 dB.
        cases.push_back({"setPeakSimple cut", 44100.0f, [](Biquad& q) { q.setPeakSimple(-6.0f, 1500.0f, 2.0f); },
                         {1.0, A * W / 2.0, W * W, 1.0, W / 2.0, W * W}});
    }
    {
        const double W = w(700.0), A = std::pow(10.0, 9.0 / 20.0);
        cases.push_back({"setPeak boost", 44100.0f, [](Biquad& q) { q.setPeak(9.0f, 700.0f, 1.5f); },
                         {1.0, A * W / 1.5, W * W, 1.0, W / 1.5, W * W}});
        // For a cut A stays at the boost's 2.818 and moves to the denominator. Numerator and
        // denominator are swapped compared with the boost, so the two cancel when chained.
        cases.push_back({"setPeak cut", 44100.0f, [](Biquad& q) { q.setPeak(-9.0f, 700.0f, 1.5f); },
                         {1.0, W / 1.5, W * W, 1.0, A * W / 1.5, W * W}});
    }
    {
        // A takes dB / 40 because the shelf gain is A squared: 12 dB gives A = 1.995 and a DC gain
        // of 3.98. W is 2 pi * 200, written as 400 pi.
        const double W = 400.0 * 3.1415927, A = std::pow(10.0, 12.0 / 40.0);
        const double q1 = double(0.7f), q2 = double(0.9f);
        cases.push_back({"setLowShelf boost", 44100.0f, [](Biquad& q) { q.setLowShelf(12.0f, 200.0f, 0.7f, 0.9f); },
                         {1.0, A / q1 * W, A * A * W * W, 1.0, W / q2, W * W}});
        // This is the boost turned upside down and scaled by B squared, which leaves a gain of B
        // squared at DC and 1 at high frequencies.
        const double B = 1.0 / A;
        cases.push_back({"setLowShelf cut", 44100.0f, [](Biquad& q) { q.setLowShelf(-12.0f, 200.0f, 0.7f, 0.9f); },
                         {B * B, B * B * W / q2, B * B * W * W, B * B, B / q1 * W, W * W}});
    }
    {
        // The shelf gain now sits on the s squared term: 6 dB gives A = 1.4125 and a
        // high-frequency gain of A squared = 1.995, with 1 at DC.
        const double W = 10000.0 * 3.1415927, A = std::pow(10.0, 6.0 / 40.0);
        const double q1 = double(0.7f), q2 = 1.0;
        cases.push_back({"setHighShelf boost", 48000.0f,
                         [](Biquad& q) { q.setHighShelf(6.0f, 5000.0f, 0.7f, 1.0f); },
                         {A * A, A / q1 * W, W * W, 1.0, W / q2, W * W}});
        const double B = 1.0 / A;
        cases.push_back({"setHighShelf cut", 48000.0f,
                         [](Biquad& q) { q.setHighShelf(-6.0f, 5000.0f, 0.7f, 1.0f); },
                         {B * B, B * B * W / q2, B * B * W * W, 1.0, B / q1 * W, B * B * W * W}});
    }
    {
        // A tilt splits its gain between both ends: the high end gets A and DC gets 1 / A, so 4 dB
        // means +2 dB above and -2 dB below.
        const double W = 2000.0 * 3.1415927, A = std::pow(10.0, 4.0 / 40.0), rA = std::sqrt(A);
        const double q1 = double(0.7f), q2 = double(1.3f);
        cases.push_back({"setTilt up", 44100.0f, [](Biquad& q) { q.setTilt(4.0f, 1000.0f, 0.7f, 1.3f); },
                         {A, rA * W / q1, W * W, 1.0, rA * W / q2, A * W * W}});
        // Tilting down swaps the roles of q1 and q2 as well, which keeps the result the inverse of
        // the upward tilt.
        const double B = 1.0 / A, rB = std::sqrt(B);
        cases.push_back({"setTilt down", 44100.0f, [](Biquad& q) { q.setTilt(-4.0f, 1000.0f, 0.7f, 1.3f); },
                         {B, rB * W / q2, W * W, 1.0, rB * W / q1, B * W * W}});
    }
    {
        const double w1 = w(100.0), w2 = w(5000.0);
        // The zeros sit at h and f and the poles at g and e. Here k = 2 * 0.5 / 2 = 0.5, so the
        // gain is k f h / (e g) = 2 at DC and k = 0.5 at high frequencies, matching the two gain
        // arguments.
        const double h = w1 * 2.0, g = w1, f = w2, e = w2 * 0.5;
        const double k = 2.0 * e * g / (f * h);
        cases.push_back({"setPoleZeroPair", 44100.0f,
                         [](Biquad& q) { q.setPoleZeroPair(100.0f, 2.0f, 5000.0f, 0.5f); },
                         {k, k * (f + h), k * f * h, 1.0, e + g, e * g}});
    }
    {
        const double wL = 6.283 * 300.0;
        // The upper corner is prewarped with the tangent, which undoes the frequency compression
        // of the bilinear transform near Nyquist. The lower corner is used as it is.
        const double wH = 6.283 * (44100.0 / 3.1415927) * std::tan(3.1415927 * 3000.0 / 44100.0);
        cases.push_back({"setBandpassCorners", 44100.0f,
                         [](Biquad& q) { q.setBandpassCorners(300.0f, 3000.0f); },
                         {0.0, wH, 0.0, 1.0, wL + wH, wL * wH}});
    }
    {
        // Both squared terms are zero, so the reference also has to cope with a prototype of first
        // order.
        cases.push_back({"setAnalogFirstOrder", 44100.0f,
                         [](Biquad& q) { q.setAnalogFirstOrder(1.0f, 100.0f, 1.0f, 6283.0f); },
                         {0.0, 1.0, 100.0, 0.0, 1.0, 6283.0}});
    }
    {
        // (2 s + 300)(s + 5000) / ((s + 1000)(0.5 s + 40000))
        cases.push_back({"setFromAnalogPair", 44100.0f,
                         [](Biquad& q) {
                             // The arguments come section by section, each as N1, N0, D1, D0.
                             // Multiplying out the denominators gives an s term of 1 * 40000 +
                             // 1000 * 0.5 = 40500.
                             q.setFromAnalogPair(2.0f, 300.0f, 1.0f, 1000.0f, 1.0f, 5000.0f, 0.5f, 40000.0f);
                         },
                         {2.0, 2.0 * 5000.0 + 300.0, 300.0 * 5000.0, 0.5, 40000.0 + 500.0, 1000.0 * 40000.0}});
    }
    return cases;
}

} // namespace

TEST(Biquad, BilinearDesignsMatchAnIndependentComputation)
{
    const std::vector<DesignCase> designs = bilinearDesignCases();
    std::vector<ReferenceCase> cases;
    for (const DesignCase& d : designs)
        cases.push_back({d.sampleRate, d.prototype, {250.0, 2500.0, 12000.0}});
    std::vector<ReferenceResult> ref;
    std::string reason;
    // The reference may be unavailable in an environment; the test then skips with the reason
    // instead of failing.
    if (!computeBilinearReference(cases, ref, reason))
        GTEST_SKIP() << reason;

    for (size_t i = 0; i < designs.size(); ++i) {
        Biquad q;
        // The rate has to be in place before the design call, which computes the coefficients for
        // it.
        q.sampleRate = designs[i].sampleRate;
        designs[i].design(q);
        const ReferenceResult& r = ref[i];
        const double got[5] = {q.b0, q.b1, q.b2, q.a1, q.a2};
        const double want[5] = {r.b0, r.b1, r.b2, r.a1, r.a2};
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(got[k], want[k], 2e-6 * std::max(1.0, std::fabs(want[k])))
                << designs[i].name << " coefficient " << k;
        // The floor of 1e-3 keeps the limit from shrinking to nothing where the reference
        // magnitude is close to zero.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(q.magnitudeAt(static_cast<float>(cases[i].probe[k])), r.magnitude[k],
                        2e-3 * std::max(1e-3, r.magnitude[k]))
                << designs[i].name << " magnitude at " << cases[i].probe[k];
    }
}

TEST(Biquad, ShelvesAndTiltsReachTheirGains)
{
    // The bilinear transform maps s = 0 to DC and infinite s to Nyquist, so a shelf's two end
    // gains can be read off exactly at these points, at any rate.
    const struct {
        const char* name;
        std::function<void(Biquad&)> design;
        double dc, nyquist, tolerance;
    } cases[] = {
        {"low shelf +12", [](Biquad& q) { q.setLowShelf(12.0f, 200.0f, 0.7f, 0.7f); },
         std::pow(10.0, 12.0 / 20.0), 1.0, 1e-3},
        {"low shelf -12", [](Biquad& q) { q.setLowShelf(-12.0f, 200.0f, 0.7f, 0.7f); },
         std::pow(10.0, -12.0 / 20.0), 1.0, 1e-3},
        {"high shelf +6", [](Biquad& q) { q.setHighShelf(6.0f, 2000.0f, 0.7f, 0.7f); }, 1.0,
         std::pow(10.0, 6.0 / 20.0), 1e-2},
        {"tilt +6", [](Biquad& q) { q.setTilt(6.0f, 300.0f, 0.7f, 0.7f); }, std::pow(10.0, -6.0 / 40.0),
         std::pow(10.0, 6.0 / 40.0), 1e-2},
        {"pole-zero pair", [](Biquad& q) { q.setPoleZeroPair(100.0f, 2.0f, 5000.0f, 0.5f); }, 2.0, 0.5, 2e-2},
    };
    for (const auto& c : cases) {
        Biquad q;
        q.sampleRate = 96000.0f;
        c.design(q);
        EXPECT_NEAR(dcGain(q), c.dc, c.dc * 1e-3) << c.name;
        EXPECT_NEAR(nyquistGain(q), c.nyquist, c.nyquist * c.tolerance) << c.name;
    }
}

TEST(Biquad, FlatSettingsGiveTheIdentity)
{
    // Gains within 0.01 dB of zero, or a factor within 0.01 of 1, count as flat, as does a leading
    // denominator term of 0. The Nyquist-matched peak treats even 0.5 dB as flat.
    const struct {
        const char* name;
        std::function<void(Biquad&)> design;
    } cases[] = {
        {"peak 0.005 dB", [](Biquad& q) { q.setPeak(0.005f, 1000.0f, 1.0f); }},
        {"low shelf 0 dB", [](Biquad& q) { q.setLowShelf(0.0f, 100.0f, 0.7f, 0.7f); }},
        {"high shelf -0.009 dB", [](Biquad& q) { q.setHighShelf(-0.009f, 100.0f, 0.7f, 0.7f); }},
        {"tilt 0 dB", [](Biquad& q) { q.setTilt(0.0f, 100.0f, 0.7f, 0.7f); }},
        {"pole-zero pair near 1", [](Biquad& q) { q.setPoleZeroPair(100.0f, 1.005f, 5000.0f, 0.995f); }},
        {"first order with D1 = 0", [](Biquad& q) { q.setAnalogFirstOrder(5.0f, 3.0f, 0.0f, 2.0f); }},
        {"analog pair with D1 = 0", [](Biquad& q) { q.setFromAnalogPair(5, 3, 0, 2, 7, 1, 0, 4); }},
        {"Nyquist-matched peak 0.5 dB", [](Biquad& q) { q.setPeakNyquistMatched(0.5f, 1000.0f, 1.0f); }},
    };
    for (const auto& c : cases) {
        Biquad q;
        // Starting from a low-pass makes the check meaningful: a design call that changed nothing
        // would leave these coefficients and fail.
        q.setLowpass(500.0f, 0.7f);
        q.x1 = 0.25f;
        q.y2 = -0.5f;
        c.design(q);
        EXPECT_TRUE(isIdentity(q)) << c.name;
        // Designers never touch the state.
        EXPECT_EQ(q.x1, 0.25f) << c.name;
        EXPECT_EQ(q.y2, -0.5f) << c.name;
    }
}

TEST(Biquad, CutsAreTheExactInverseOfBoosts)
{
    const struct {
        const char* name;
        std::function<void(Biquad&, float)> design;
        float dB;
    } cases[] = {
        {"peak", [](Biquad& q, float g) { q.setPeak(g, 1200.0f, 2.0f); }, 6.0f},
        {"low shelf", [](Biquad& q, float g) { q.setLowShelf(g, 150.0f, 0.8f, 0.8f); }, 12.0f},
        {"high shelf", [](Biquad& q, float g) { q.setHighShelf(g, 6000.0f, 0.6f, 0.9f); }, 9.0f},
        {"tilt", [](Biquad& q, float g) { q.setTilt(g, 800.0f, 0.6f, 0.9f); }, 5.0f},
    };
    for (const auto& c : cases) {
        Biquad boost, cut;
        c.design(boost, c.dB);
        c.design(cut, -c.dB);
        // If the cut is the exact inverse, the two magnitudes multiply to 1 at any frequency, on
        // the slopes as well as in the flat parts.
        for (float f : {20.0f, 150.0f, 1000.0f, 1200.0f, 5000.0f, 15000.0f, 21000.0f})
            EXPECT_NEAR(boost.magnitudeAt(f) * cut.magnitudeAt(f), 1.0f, 2e-4f) << c.name << " at " << f;
    }
}

TEST(Biquad, QuadraticsWithComplexRootsFallBackToThePlainTransform)
{
    Biquad a, b;
    a.sampleRate = b.sampleRate = 48000.0f;
    // Both quadratics have a negative discriminant, for example 100 * 100 - 4 * 4e7, so they
    // cannot be split into real first-order factors. The result must then equal setAnalog bit for
    // bit.
    a.setFromQuadratics(1.0f, 100.0f, 4e7f, 1.0f, 2000.0f, 9e7f);
    b.setAnalog(1.0f, 100.0f, 4e7f, 1.0f, 2000.0f, 9e7f);
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.b1, b.b1);
    EXPECT_EQ(a.b2, b.b2);
    EXPECT_EQ(a.a1, b.a1);
    EXPECT_EQ(a.a2, b.a2);
}

TEST(Biquad, QuadraticsWithRealRootsKeepDcAndNyquistMagnitude)
{
    // The denominators have real roots: 30000 squared minus 4 * 2e8 is 1e8, which puts the poles
    // at 10000 and 20000. The first case has a double root, since 251320 squared equals 4 *
    // 1.5790435e10 to about seven digits.
    const struct {
        const char* name;
        float sampleRate;
        AnalogPrototype p;
    } cases[] = {
        // Critically damped 20 kHz low-pass of an amplifier model.
        {"20 kHz low-pass", 44100.0f, {0.0, 0.0, 1.5790435e10, 1.0, 251320.0, 1.5790435e10}},
        {"N2 = 0, zero", 44100.0f, {0.0, 3.0, 6000.0, 1.0, 30000.0, 2e8}},
        {"two real zeros", 48000.0f, {1.0, 3000.0, 2e6, 1.0, 30000.0, 2e8}},
    };
    for (const auto& c : cases) {
        Biquad q;
        q.sampleRate = c.sampleRate;
        q.setFromQuadratics(float(c.p.N2), float(c.p.N1), float(c.p.N0), float(c.p.D2), float(c.p.D1),
                            float(c.p.D0));
        EXPECT_NEAR(dcGain(q), c.p.N0 / c.p.D0, 1e-4 * c.p.N0 / c.p.D0) << c.name;
        // Nyquist is half the rate, so its angular frequency is pi times the rate. The section
        // must have the analog gain there, where a plain bilinear transform would have the gain of
        // infinite frequency.
        const double nyq = analogMagnitude(c.p, 3.1415927 * c.sampleRate);
        EXPECT_NEAR(nyquistGain(q), nyq, 1e-4 * std::max(nyq, 1e-3)) << c.name;
        // Stable: both poles inside the unit circle.
        EXPECT_LT(std::fabs(q.a2), 1.0f) << c.name;
        // With this sign convention the poles lie inside the unit circle when |a2| < 1 and |a1| <
        // 1 - a2; both conditions are needed.
        EXPECT_LT(std::fabs(q.a1), 1.0f - q.a2) << c.name;
    }
}

TEST(Biquad, FirstOrderPairIsTheProductOfTwoMatchedSections)
{
    Biquad q;
    q.setFromFirstOrderPair(0.0f, 6283.0f, 1.0f, 6283.0f, 1.0f, 62830.0f, 1.0f, 6283.0f);
    // Low-pass (DC 1) times shelf (DC 10): DC gain 10.
    EXPECT_NEAR(dcGain(q), 10.0, 1e-3);
    Biquad pair;
    // The same transfer function multiplied out: the denominator (s + 6283) squared gives the 2 *
    // 6283 and 6283 * 6283 terms. Its double real root goes through the split as well.
    pair.setFromQuadratics(0.0f, 6283.0f, 6283.0f * 62830.0f, 1.0f, 2.0f * 6283.0f, 6283.0f * 6283.0f);
    EXPECT_NEAR(dcGain(pair), 10.0, 1e-3);
}

TEST(Biquad, NyquistMatchedPeakHitsItsGains)
{
    for (float dB : {12.0f, 9.0f, 3.0f, 20.0f}) {
        for (float f : {1000.0f, 8000.0f, 15000.0f}) {
            Biquad q;
            q.setPeakNyquistMatched(dB, f, 1.0f);
            const double G = std::pow(10.0, dB / 20.0);
            // The design meets the peak gain at 6.283 f, the reference gain at DC,
            // and the analog equaliser's gain at the Nyquist frequency.
            const double w0 = 6.283 * f / q.sampleRate;
            // The design places the peak with 6.283 while magnitudeAt takes a frequency in Hz, so
            // w0 is converted back with the finer constant to probe the actual peak.
            EXPECT_NEAR(q.magnitudeAt(static_cast<float>(w0 / 6.2831855 * q.sampleRate)), G, 2e-3 * G)
                << dB << " dB at " << f;
            EXPECT_NEAR(dcGain(q), 1.0, 1e-4);
            // The band edge is taken at half the peak gain, so its square is G squared over 4. For
            // 3 dB that is 0.499, below the reference gain of 1, hence the absolute values in the
            // next line.
            const double GB2 = G * G / 4.0, pi2 = 9.86960440115349, dw = w0;
            const double bw = pi2 * dw * dw * std::fabs(GB2 - 1.0) / std::fabs(G * G - GB2);
            // Squared distance between the squared peak frequency and the squared Nyquist
            // frequency, which is pi in radians per sample. Together with bw it gives the analog
            // equaliser's gain at Nyquist.
            const double off = (w0 * w0 - pi2) * (w0 * w0 - pi2);
            const double G1 = std::sqrt((off + G * G * bw) / (off + bw));
            EXPECT_NEAR(nyquistGain(q), G1, 2e-3 * G1) << dB << " dB at " << f;
        }
    }
    // At a boost of exactly 2 the band edge meets the reference gain; the design
    // still gives a finite, stable section instead of 0/0.
    Biquad q;
    q.sampleRate = 48000.0f;
    // A gain of 2 makes GB2 exactly 1, so the bandwidth term vanishes. The second value lands
    // beside that point, where small differences could still spoil the result.
    for (float dB : {6.02060032f, 6.0206f}) { // the first gives a gain of exactly 2
        q.setPeakNyquistMatched(dB, 1000.0f, 1.0f);
        EXPECT_TRUE(std::isfinite(q.b0) && std::isfinite(q.b1) && std::isfinite(q.b2)) << dB;
        EXPECT_TRUE(std::isfinite(q.a1) && std::isfinite(q.a2)) << dB;
        EXPECT_LT(std::fabs(q.a2), 1.0f) << dB;
    }
}

TEST(Biquad, RunnersAgreeWithTheRecurrenceAcrossBlocks)
{
    Biquad block, inPlace;
    block.setPeak(8.0f, 3000.0f, 0.7f);
    inPlace = block;
    // The recurrence written out with its state in plain variables.
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (unsigned b = 0; b < 4; ++b) {
        float in[32], out[32], buf[32];
        randomFilterInput(in, 100 + b);
        std::copy(in, in + 32, buf);
        block.processBlock(out, in);
        inPlace.processInPlace(buf);
        for (int i = 0; i < 32; ++i) {
            // The order of the additions matters: float sums depend on it, and the comparison
            // below asks for identical bits, not for closeness.
            const float y = block.b0 * in[i] + block.b1 * x1 + block.b2 * x2 + block.a2 * y2 + block.a1 * y1;
            x2 = x1;
            x1 = in[i];
            y2 = y1;
            y1 = y;
            EXPECT_EQ(out[i], y) << "block " << b << " sample " << i;
            EXPECT_EQ(buf[i], y) << "block " << b << " sample " << i;
        }
        // After a block the state holds its last two inputs and outputs, newest first. The next
        // block starts from them, which is why four blocks are run.
        EXPECT_EQ(block.x1, in[31]);
        EXPECT_EQ(block.x2, in[30]);
        EXPECT_EQ(block.y1, out[31]);
        EXPECT_EQ(block.y2, out[30]);
        EXPECT_EQ(inPlace.x1, block.x1);
        EXPECT_EQ(inPlace.x2, block.x2);
        EXPECT_EQ(inPlace.y1, block.y1);
        EXPECT_EQ(inPlace.y2, block.y2);
    }
}

TEST(Biquad, StereoRunnerGivesEachChannelTheMonoRunnersResults)
{
    Biquad left, right, monoLeft, monoRight;
    left.setPeak(8.0f, 3000.0f, 0.7f);
    right.setLowpass(900.0f, 0.3f);
    monoLeft = left;
    monoRight = right;
    // 1e-41 is below the smallest normal float, so the first block also covers the clearing of
    // such a state in the right channel.
    right.y1 = monoRight.y1 = 1e-41f; // abnormal state is flushed the same way
    for (unsigned b = 0; b < 5; ++b) {
        float l[32], r[32], ml[32], mr[32];
        randomFilterInput(l, 40 + b);
        randomFilterInput(r, 80 + b);
        std::copy(l, l + 32, ml);
        std::copy(r, r + 32, mr);
        // The object called filters the left buffer and the one passed in the right buffer, each
        // with its own coefficients and state. The two designs differ, so a mix-up would show.
        left.processStereoInPlace(right, l, r);
        monoLeft.processInPlace(ml);
        monoRight.processInPlace(mr);
        for (int i = 0; i < 32; ++i) {
            ASSERT_EQ(l[i], ml[i]) << "block " << b << " sample " << i;
            ASSERT_EQ(r[i], mr[i]) << "block " << b << " sample " << i;
        }
        EXPECT_EQ(left.y1, monoLeft.y1);
        EXPECT_EQ(left.x2, monoLeft.x2);
        EXPECT_EQ(right.y2, monoRight.y2);
        EXPECT_EQ(right.x1, monoRight.x1);
    }
}

TEST(Biquad, BandpassRunnerMatchesTheGeneralRunner)
{
    Biquad general, bandpass;
    general.setBandpass(1500.0f, 0.4f);
    // A band-pass has b1 = 0 and b2 = -b0. The asserts confirm this form first, because the
    // special runner is compared with the general one only for such coefficients.
    ASSERT_EQ(general.b1, 0.0f);
    ASSERT_NEAR(general.b2, -general.b0, 1e-9f);
    bandpass = general;
    for (unsigned b = 0; b < 3; ++b) {
        float x[32], y[32];
        randomFilterInput(x, 7 + b);
        std::copy(x, x + 32, y);
        general.processInPlace(x);
        bandpass.processBandpassInPlace(y);
        for (int i = 0; i < 32; ++i)
            EXPECT_NEAR(x[i], y[i], 1e-6f);
    }
}

TEST(Biquad, AbnormalStateIsClearedAtTheStartOfABlock)
{
    Biquad clean, dirty;
    clean.setLowpass(2000.0f, 0.7f);
    dirty = clean;
    // Two values too small for a normal float, an infinity and a NaN. Left in the feedback path, a
    // NaN would spread to each later output; matching the clean section, whose state is zero,
    // means the four were reset to zero.
    dirty.x1 = 1e-40f;
    dirty.x2 = std::numeric_limits<float>::infinity();
    dirty.y1 = std::numeric_limits<float>::quiet_NaN();
    dirty.y2 = -1e-39f;
    float a[32], b[32];
    randomFilterInput(a, 1);
    std::copy(a, a + 32, b);
    clean.processInPlace(a);
    dirty.processInPlace(b);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(a[i], b[i]);
}

TEST(Biquad, ApplyGainScalesTheFeedForwardTerms)
{
    Biquad q;
    q.setLowpass(1000.0f, 1.0f);
    const Biquad before = q;
    // -20 dB is a factor of 0.1 on the output. Scaling just the b terms achieves it without moving
    // the poles, so the shape of the response stays.
    q.applyGainDb(-20.0f);
    EXPECT_FLOAT_EQ(q.b0, before.b0 * 0.1f);
    EXPECT_FLOAT_EQ(q.b1, before.b1 * 0.1f);
    EXPECT_FLOAT_EQ(q.b2, before.b2 * 0.1f);
    EXPECT_EQ(q.a1, before.a1);
    EXPECT_EQ(q.a2, before.a2);
}

TEST(BiquadD, DoubleDesignAndRunnersAgree)
{
    std::vector<ReferenceCase> cases = {{96000.0, {1.0, 2000.0, 4e7, 1.0, 8000.0, 9e7}, {100.0, 1000.0, 10000.0}}};
    std::vector<ReferenceResult> ref;
    std::string reason;
    BiquadD q;
    q.sampleRate = 96000.0;
    q.setAnalog(1.0, 2000.0, 4e7, 1.0, 8000.0, 9e7);
    // Unlike the single-precision test this one does not skip without a reference; the runner
    // checks below still go ahead.
    if (computeBilinearReference(cases, ref, reason)) {
        EXPECT_NEAR(q.b0, ref[0].b0, 1e-12);
        EXPECT_NEAR(q.b1, ref[0].b1, 1e-12);
        EXPECT_NEAR(q.b2, ref[0].b2, 1e-12);
        EXPECT_NEAR(q.a1, ref[0].a1, 1e-12);
        EXPECT_NEAR(q.a2, ref[0].a2, 1e-12);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(q.magnitudeAt(cases[0].probe[k]), ref[0].magnitude[k], 1e-7);
    }

    // Three copies with equal coefficients and empty state, one for each runner, so that
    // differences can come only from the input and output types.
    BiquadD a = q, b = q, c = q;
    float in[32], outF[32];
    randomFilterInput(in, 9);
    double inD[32], outD[32];
    for (int i = 0; i < 32; ++i)
        inD[i] = in[i];
    a.processInPlace(inD);
    b.processFromFloat(outD, in);
    // A second widened copy of the input is needed, because inD already holds the output of the
    // first runner.
    double copy[32];
    for (int i = 0; i < 32; ++i)
        copy[i] = in[i];
    c.processToFloat(outF, copy);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(inD[i], outD[i]);
        EXPECT_EQ(outF[i], static_cast<float>(outD[i]));
    }
    EXPECT_EQ(a.y1, b.y1);
    // The float output of c is rounded, but its state is not: feedback continues in double
    // precision and stays equal to that of a.
    EXPECT_EQ(a.y1, c.y1);
}

TEST(BiquadD, QuadraticSplits)
{
    BiquadD q;
    q.setAnalog(0.0, 0.0, 1.0, 1.0, 1.0, 1.0);
    const BiquadD before = q;
    // Complex poles: nothing changes.
    q.setFromQuadratics(1.0f, 100.0f, 4e7f, 1.0f, 2000.0f, 9e7f);
    // The double version keeps its coefficients here, whereas Biquad falls back to setAnalog; a
    // caller must not expect a new design in this case.
    EXPECT_EQ(q.b0, before.b0);
    EXPECT_EQ(q.a2, before.a2);

    const AnalogPrototype p = {0.0, 3.0, 6000.0, 1.0, 30000.0, 2e8};
    q.setFromQuadratics(0.0f, 3.0f, 6000.0f, 1.0f, 30000.0f, 2e8f);
    const double dc = (q.b0 + q.b1 + q.b2) / (1.0 - q.a1 - q.a2);
    EXPECT_NEAR(dc, p.N0 / p.D0, 1e-6 * p.N0 / p.D0);
    const double nyq = std::fabs((q.b0 - q.b1 + q.b2) / (1.0 + q.a1 - q.a2));
    // The rate was not set on q, so the comparison at pi * 44100 relies on the default sampleRate
    // being 44100.
    EXPECT_NEAR(nyq, analogMagnitude(p, 3.1415927 * 44100.0), 1e-6);

    // The double pair agrees with the single-precision one to float accuracy.
    BiquadD d;
    Biquad f;
    // A shelf with DC gain 62830 / 6283 = 10 followed by a low-pass. In the low-pass the leading
    // numerator term is 0, which the pair design has to accept.
    d.setFromFirstOrderPair(1.0, 62830.0, 1.0, 6283.0, 0.0, 3000.0, 1.0, 3000.0);
    f.setFromFirstOrderPair(1.0f, 62830.0f, 1.0f, 6283.0f, 0.0f, 3000.0f, 1.0f, 3000.0f);
    EXPECT_NEAR(d.b0, f.b0, 1e-5);
    EXPECT_NEAR(d.b1, f.b1, 1e-5);
    EXPECT_NEAR(d.b2, f.b2, 1e-5);
    EXPECT_NEAR(d.a1, f.a1, 1e-6);
    EXPECT_NEAR(d.a2, f.a2, 1e-6);
}

TEST(Biquad, RunnersDoNotAllocate)
{
    Biquad q;
    q.setPeak(3.0f, 1000.0f, 1.0f);
    BiquadD d;
    d.setAnalog(0, 0, 1e8, 1, 1e4, 1e8);
    float x[32] = {}, y[32] = {};
    double xd[32] = {};
    // The buffers are on the stack and the designs are done by now, so the count covers the runner
    // calls alone.
    brastel::test::AllocationCounter counter;
    q.processBlock(y, x);
    q.processInPlace(x);
    q.processBandpassInPlace(x);
    d.processInPlace(xd);
    d.processFromFloat(xd, x);
    d.processToFloat(x, xd);
    EXPECT_EQ(counter.count(), 0u);
}
