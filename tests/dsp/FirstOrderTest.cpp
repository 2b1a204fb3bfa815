/*
 * Checks first-order filter designs and their block runners in single and double precision. A
 * design turns an analog section (b s + a) / (d s + c) into b0, b1 and a1, either by the plain
 * bilinear transform or by a matched form that corrects the response at Nyquist. The runners then
 * apply y = b0 * x + b1 * x1 + a1 * y1, keeping x1 and y1 between blocks. Coefficients depend on
 * sampleRate, so a test that needs another rate sets it before designing.
 */
#include "FirstOrder.h"

#include "FilterReference.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

constexpr double kTwoPi = 6.2831855;
constexpr double kPi = 3.1415927;

double dcGain(const FirstOrder& f)
{
    // This is the response at z = 1. The feedback term is added in the recurrence, so a1 appears
    // here with a minus sign.
    return (double(f.b0) + f.b1) / (1.0 - f.a1);
}

double nyquistGain(const FirstOrder& f)
{
    // At z = -1 neighbouring samples have opposite signs, which flips the signs of b1 and a1
    // compared with the DC gain.
    return std::fabs((double(f.b0) - f.b1) / (1.0 + f.a1));
}

double analogFirstOrderMagnitude(double b, double a, double d, double c, double omega)
{
    // Magnitude of (b s + a) / (d s + c) at s = j * omega; the parameters come in the same order
    // as for setAnalog.
    return std::sqrt((a * a + b * b * omega * omega) / (c * c + d * d * omega * omega));
}

bool isIdentity(const FirstOrder& f)
{
    return f.b0 == 1.0f && f.b1 == 0.0f && f.a1 == 0.0f;
}

} // namespace

// The matched design keeps the prototype's DC gain (except for high-pass
// shapes) and meets the analog magnitude at the Nyquist frequency.
TEST(FirstOrder, MatchedDesignKeepsDcAndNyquistGains)
{
    const double w = kTwoPi * 1000.0;
    const struct {
        const char* name;
        double b, a, d, c;
    } cases[] = {
        {"low-pass", 0.0, 6.283 * 1000.0, 1.0, 6.283 * 1000.0},
        {"high shelf up (zero below pole)", 4.0, w, 1.0, w},
        {"low shelf up", 1.0, w * 4.0, 1.0, w},
        {"low shelf down", 0.25, w * 0.25, 0.25, w},
        {"high pole near Nyquist", 0.0, kTwoPi * 18000.0, 1.0, kTwoPi * 18000.0},
        {"scaled numerator", 0.0, 3.0 * w, 2.0, w},
    };
    for (const auto& c : cases) {
        FirstOrder f;
        f.setAnalog(float(c.b), float(c.a), float(c.d), float(c.c));
        // A plain bilinear low-pass would be zero at Nyquist, so a nonzero target here separates
        // the matched design from it. Nyquist is omega = pi * sampleRate.
        const double nyq = analogFirstOrderMagnitude(c.b, c.a, c.d, c.c, kPi * f.sampleRate);
        EXPECT_NEAR(dcGain(f), c.a / c.c, 1e-4 * c.a / c.c) << c.name;
        EXPECT_NEAR(nyquistGain(f), nyq, 1e-4 * nyq) << c.name;
    }
}

TEST(FirstOrder, MatchAnalogBranches)
{
    const float fs = 44100.0f;
    const double piFs = kPi * fs;
    float n, m, one, l;

    // Pure low-pass: the pole is pulled down by k, DC gain stays 1.
    const double w = 6.283 * 15000.0;
    FirstOrder::matchAnalog(fs, 0.0f, float(w), 1.0f, float(w), n, m, one, l);
    // The ratio is 94245 / 138544 = 0.680, so k is 1 - 0.0884 = 0.912 and the 0.35 floor isn't
    // reached. m shrinks along with l, which keeps the DC gain at 1.
    const double k = std::max(0.35, 1.0 - 0.13 * double(float(w)) / piFs);
    EXPECT_EQ(one, 1.0f);
    EXPECT_NEAR(l, double(float(w)) * k, 1e-7 * l);
    EXPECT_NEAR(m / l, 1.0, 1e-6);
    EXPECT_NEAR(n, analogFirstOrderMagnitude(0, float(w), 1, float(w), piFs), 1e-6);

    // High-pass: no DC path; the Nyquist magnitude and the pole are both
    // scaled by k.
    const double wp = kTwoPi * 5000.0;
    FirstOrder::matchAnalog(fs, 1.0f, 0.0f, 1.0f, float(wp), n, m, one, l);
    const double M = analogFirstOrderMagnitude(1, 0, 1, float(wp), piFs);
    // Here M is 0.975 and kh is 0.983, so n is about 0.959 and the pole drops from 31416 to about
    // 30117 rad/s.
    const double kh = std::max(0.75, 1.0 - 0.075 * double(float(wp)) / piFs);
    EXPECT_EQ(m, 0.0f);
    EXPECT_NEAR(n, M * kh, 1e-6);
    EXPECT_NEAR(l, double(float(wp)) * M * kh, 1e-7 * l);

    // setAnalog is matchAnalog followed by the plain transform.
    FirstOrder f;
    f.sampleRate = fs;
    f.setAnalog(1.0f, 0.0f, 1.0f, float(wp));
    // n, m and l still hold the high-pass result from the call above, so these checks depend on
    // that order. Substituting s = K (1 - z^-1) / (1 + z^-1) gives the three quotients.
    const double K = 2.0 * fs;
    EXPECT_NEAR(f.b0, (n * K + m) / (K + l), 1e-6);
    EXPECT_NEAR(f.b1, (m - n * K) / (K + l), 1e-6);
    EXPECT_NEAR(f.a1, (K - l) / (K + l), 1e-6);
}

TEST(FirstOrder, PlainBilinearDesignsMatchAnIndependentComputation)
{
    const double w = kTwoPi * 2000.0, wh = kTwoPi * 150.0;
    const double tau = 0.01, wt = kTwoPi / (6.283 * tau);
    // The six numbers are second-order coefficients, highest power first, numerator before
    // denominator, with the squared terms at 0. The rows are a low-pass, a high-pass and a
    // smoother whose corner is about 1 / tau = 100 rad/s.
    std::vector<ReferenceCase> cases = {
        {44100.0, {0, 0, w, 0, 1, w}, {100.0, 2000.0, 15000.0}},
        {48000.0, {0, 1, 0, 0, 1, wh}, {20.0, 150.0, 15000.0}},
        {32000.0, {0, 0, wt, 0, 1, wt}, {1.0, 16.0, 1000.0}},
    };
    std::vector<ReferenceResult> ref;
    std::string reason;
    // The outside reference may be unavailable; the test is then skipped with its reason and
    // doesn't fail.
    if (!computeBilinearReference(cases, ref, reason))
        GTEST_SKIP() << reason;

    FirstOrder lp, hp;
    lp.sampleRate = 44100.0f;
    lp.setCutoff(2000.0f);
    hp.sampleRate = 48000.0f;
    hp.setHighpass(150.0f);
    OnePole op;
    op.setTimeConstant(32000.0f, float(tau));
    EXPECT_EQ(op.sampleRate, 32000.0f);

    const struct {
        const char* name;
        float b0, b1, a1;
    } got[] = {{"setCutoff", lp.b0, lp.b1, lp.a1},
               {"setHighpass", hp.b0, hp.b1, hp.a1},
               {"setTimeConstant", op.b0, op.b1, op.a1}};
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_NEAR(got[i].b0, ref[i].b0, 1e-6) << got[i].name;
        EXPECT_NEAR(got[i].b1, ref[i].b1, 1e-6) << got[i].name;
        EXPECT_NEAR(got[i].a1, ref[i].a1, 1e-6) << got[i].name;
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(lp.magnitudeAt(float(cases[0].probe[k])), ref[0].magnitude[k], 5e-3 * ref[0].magnitude[k]);
        EXPECT_NEAR(hp.magnitudeAt(float(cases[1].probe[k])), ref[1].magnitude[k], 5e-3 * ref[1].magnitude[k]);
    }

    // The double twin's plain transform, against the same reference.
    FirstOrderD d;
    d.sampleRate = 44100.0;
    d.setAnalogBilinear(0.0, w, 1.0, w);
    EXPECT_NEAR(d.b0, ref[0].b0, 1e-12);
    EXPECT_NEAR(d.b1, ref[0].b1, 1e-12);
    EXPECT_NEAR(d.a1, ref[0].a1, 1e-12);
    EXPECT_NEAR(d.magnitudeAt(2000.0), ref[0].magnitude[1], 1e-7);
}

TEST(FirstOrder, ShelfAndTiltGains)
{
    const struct {
        const char* name;
        std::function<void(FirstOrder&)> design;
        double dc;
        bool flat;
    } cases[] = {
        {"high shelf r = 1 is flat", [](FirstOrder& f) { f.setHighShelf(1000.0f, 1.0f); }, 1.0, true},
        {"low shelf r = 1.009 is flat", [](FirstOrder& f) { f.setLowShelf(1000.0f, 1.009f); }, 1.0, true},
        {"tilt r = 0.995 is flat", [](FirstOrder& f) { f.setTilt(1000.0f, 0.995f); }, 1.0, true},
        {"high shelf up", [](FirstOrder& f) { f.setHighShelf(500.0f, 4.0f); }, 1.0, false},
        {"high shelf down", [](FirstOrder& f) { f.setHighShelf(500.0f, 0.25f); }, 1.0, false},
        {"low shelf up", [](FirstOrder& f) { f.setLowShelf(300.0f, 3.0f); }, 3.0, false},
        {"low shelf down", [](FirstOrder& f) { f.setLowShelf(300.0f, 0.5f); }, 0.5, false},
        {"tilt", [](FirstOrder& f) { f.setTilt(800.0f, 4.0f); }, 0.5, false},
        {"low-pass", [](FirstOrder& f) { f.setLowpass(3000.0f); }, 1.0, false},
    };
    for (const auto& c : cases) {
        FirstOrder f;
        // Starts from coefficients that aren't the identity, so a flat design has to overwrite
        // them and not just return. x1 is set to show that designing leaves the running state
        // alone. Ratios as close to 1 as 1.009 and 0.995 count as flat.
        f.setCutoff(100.0f);
        f.x1 = 0.5f;
        c.design(f);
        EXPECT_EQ(f.x1, 0.5f) << c.name;
        if (c.flat) {
            EXPECT_TRUE(isIdentity(f)) << c.name;
            continue;
        }
        EXPECT_NEAR(dcGain(f), c.dc, 1e-4 * c.dc) << c.name;
    }
    // Shelves reach their high-frequency gain well above the corner.
    FirstOrder up, tilt;
    // At 192000 Hz the probe at 30000 Hz is 300 times the corner, yet far below Nyquist. A tilt of
    // 4 splits its ratio evenly: 1/2 at DC and 2 at the top.
    up.sampleRate = tilt.sampleRate = 192000.0f;
    up.setHighShelf(100.0f, 4.0f);
    tilt.setTilt(100.0f, 4.0f);
    EXPECT_NEAR(up.magnitudeAt(30000.0f), 4.0f, 0.01f);
    EXPECT_NEAR(tilt.magnitudeAt(30000.0f), 2.0f, 0.01f);
}

TEST(FirstOrder, RunnersAgreeWithTheRecurrence)
{
    FirstOrder block, inPlace;
    block.setLowShelf(400.0f, 2.0f);
    inPlace = block;
    // x1 and y1 live outside the loop, so blocks two and three also check that state carries over.
    // The comparisons are exact, so changing the order of operations in a runner could break them.
    float x1 = 0, y1 = 0;
    for (unsigned b = 0; b < 3; ++b) {
        float in[32], out[32], buf[32];
        randomFilterInput(in, 40 + b);
        std::copy(in, in + 32, buf);
        block.processBlock(out, in);
        inPlace.processInPlace(buf);
        for (int i = 0; i < 32; ++i) {
            const float y = block.b0 * in[i] + block.b1 * x1 + block.a1 * y1;
            x1 = in[i];
            y1 = y;
            EXPECT_EQ(out[i], y);
            EXPECT_EQ(buf[i], y);
        }
        EXPECT_EQ(block.x1, in[31]);
        EXPECT_EQ(block.y1, out[31]);
        EXPECT_EQ(inPlace.y1, block.y1);
    }
}

TEST(FirstOrder, GainAndMagnitude)
{
    FirstOrder f;
    f.setLowShelf(200.0f, 2.0f);
    const float before = f.magnitudeAt(1000.0f);
    const FirstOrder copy = f;
    // 6 dB is a factor of 10^0.3, about 1.995. It goes into the numerator alone; changing a1 would
    // move the pole.
    f.applyGainDb(6.0f);
    EXPECT_NEAR(f.magnitudeAt(1000.0f), before * std::pow(10.0f, 0.3f), 1e-5f);
    EXPECT_EQ(f.a1, copy.a1);
}

TEST(FirstOrderD, DoubleTwinFollowsTheSinglePrecisionDesign)
{
    FirstOrder f;
    FirstOrderD d;
    const double w = kTwoPi * 700.0;
    f.setAnalog(2.0f, float(w), 1.0f, float(w));
    // The corner is rounded to float for both designs, so the differences left come from their
    // arithmetic and not from the input.
    d.setAnalog(2.0, float(w), 1.0, float(w));
    EXPECT_NEAR(d.b0, f.b0, 1e-6);
    EXPECT_NEAR(d.b1, f.b1, 1e-6);
    EXPECT_NEAR(d.a1, f.a1, 1e-6);

    FirstOrderD flat;
    // With d = 0 the section has no pole, and the design falls back to the identity, even though
    // the DC ratio here is 2.
    flat.setAnalogBilinear(3.0, 2.0, 0.0, 1.0);
    EXPECT_EQ(flat.b0, 1.0);
    EXPECT_EQ(flat.b1, 0.0);
    EXPECT_EQ(flat.a1, 0.0);

    float in[32], outF[32];
    randomFilterInput(in, 5);
    double inD[32], outD[32];
    for (int i = 0; i < 32; ++i)
        inD[i] = in[i];
    FirstOrderD a = d, b = d, c = d;
    // This call has to come first, because processInPlace overwrites inD. Separate copies give the
    // three runners the same starting state, and exact equality means that just the conversion of
    // samples differs between them.
    c.processToFloat(outF, inD);
    a.processInPlace(inD);
    b.processFromFloat(outD, in);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(inD[i], outD[i]);
        EXPECT_EQ(outF[i], static_cast<float>(outD[i]));
    }
}

TEST(FirstOrder, RunnersDoNotAllocate)
{
    FirstOrder f;
    f.setLowpass(1000.0f);
    FirstOrderD d;
    float x[32] = {}, y[32] = {};
    double xd[32] = {};
    // Created after the design call, so the count covers the runners alone.
    brastel::test::AllocationCounter counter;
    f.processBlock(y, x);
    f.processInPlace(x);
    d.processInPlace(xd);
    d.processFromFloat(xd, x);
    d.processToFloat(x, xd);
    EXPECT_EQ(counter.count(), 0u);
}
