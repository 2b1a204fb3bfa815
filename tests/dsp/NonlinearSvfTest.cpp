/*
 * Checks a state-variable filter against a closed-form transfer function where it is linear, and
 * against hand-set states or simpler runs elsewhere. A test tunes a fresh NonlinearSvf with one of
 * the set operations, runs a buffer through a process operation in place, then reads the buffer
 * and the filter's own fields. Because processing overwrites its buffer, comparisons work on
 * separate copies of the input. Filter state and morph weights carry over between calls, so the
 * order of calls within a test matters. The last test runs nine modes on two channels at once and
 * demands the same bits as separate runs.
 */
#include "NonlinearSvf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <complex>
#include <vector>

namespace {

using Complex = std::complex<double>;

// Transfer function of the linear filter (n = 0) from its state-space form:
// one iteration s' = A s + b u, two per sample, the output the mean of the two
// iterations' chosen values (row c of the iteration, plus d u).
Complex svfResponse(double f, double q, double w, bool highPass) {
    // The rows give the new L and B. With L' = L + f B and high = u - q B - L', the step B' = B +
    // f high expands to -f L + (1 - f q - f f) B + f u. The input does not reach L' within the
    // same iteration, hence the zero in b.
    const double A[2][2] = {{1.0, f}, {-f, 1.0 - f * q - f * f}};
    const double b[2] = {0.0, f};
    // Per iteration outputs: low = L' = row (1, f) of the state; high = u - q B - L'.
    double c[2], d;
    // Written in terms of the old state, high is -L - (q + f) B + u, so the input also appears
    // directly, with d = 1.
    if (highPass) {
        c[0] = -1.0;
        c[1] = -q - f;
        d = 1.0;
    } else {
        c[0] = 1.0;
        c[1] = f;
        d = 0.0;
    }
    // Sample map: s_{n+1} = M s_n + N u, with M = A^2, N = (A + I) b.
    double M[2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            M[i][j] = A[i][0] * A[0][j] + A[i][1] * A[1][j];
    // Both iterations take the same input u: the first leaves b u in the state, the second turns
    // that into A b u and adds b u again.
    const double N[2] = {A[0][0] * b[0] + A[0][1] * b[1] + b[0], A[1][0] * b[0] + A[1][1] * b[1] + b[1]};
    // Output y = 0.5 (c s + d u) + 0.5 (c (A s + b u) + d u).
    const double C[2] = {0.5 * (c[0] + c[0] * A[0][0] + c[1] * A[1][0]), 0.5 * (c[1] + c[0] * A[0][1] + c[1] * A[1][1])};
    // Even the low pass has a direct term over a whole sample: the first iteration puts f u into B
    // and the second adds f B to L, so D is 0.5 f f.
    const double D = 0.5 * (2.0 * d + c[0] * b[0] + c[1] * b[1]);
    const Complex z = std::polar(1.0, w);
    // (z I - M)^-1 N
    const Complex m00 = z - M[0][0], m01 = -M[0][1], m10 = -M[1][0], m11 = z - M[1][1];
    // The 2x2 inverse is written out by hand. For a stable filter the eigenvalues of M lie inside
    // the unit circle, so det cannot vanish for z on the circle.
    const Complex det = m00 * m11 - m01 * m10;
    const Complex x0 = (m11 * N[0] - m01 * N[1]) / det;
    const Complex x1 = (-m10 * N[0] + m00 * N[1]) / det;
    return C[0] * x0 + C[1] * x1 + D;
}

// Fourier sum of a recorded impulse response at w radians per sample. It matches the transfer
// function only if the response has died away by the end of h; a cut tail would count as error.
Complex measuredResponse(const std::vector<float>& h, double w) {
    Complex sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += static_cast<double>(h[n]) * std::polar(1.0, -w * static_cast<double>(n));
    return sum;
}

TEST(NonlinearSvf, LinearResponseMatchesTheTransferFunction) {
    for (bool highPass : {false, true}) {
        for (float cutoff : {300.0f, 2000.0f, 8000.0f}) {
            // A new filter for each case, so that the impulse meets a zero state and not the tail
            // of the case before.
            NonlinearSvf s;
            // setCrisp leaves the nonlinearity at zero, which the linear model needs; with the
            // cubic term the response would depend on the size of the impulse.
            s.setCrisp(cutoff, 0.5f);
            std::vector<float> h(1 << 14, 0.0f);
            h[0] = 1.0f;
            if (highPass)
                s.processHighpass(h.data(), static_cast<int>(h.size()));
            else
                s.processLowpass(h.data(), static_cast<int>(h.size()));
            for (double hz : {100.0, 1000.0, 3000.0, 10000.0}) {
                const double w = 2.0 * M_PI * hz / 44100.0;
                // Taking f and q from the filter itself limits this test to the processing loop;
                // the formulas that produce them are checked in the Tuning test.
                const Complex expected = svfResponse(s.f, s.q, w, highPass);
                const Complex got = measuredResponse(h, w);
                // The difference is taken between complex values, so a phase error fails as well
                // as a wrong magnitude. The limit is absolute for responses up to one and relative
                // above: at a magnitude of 5 it is 1e-3.
                EXPECT_NEAR(std::abs(got - expected), 0.0, 2e-4 * std::max(1.0, std::abs(expected)))
                    << (highPass ? "high" : "low") << " cutoff " << cutoff << " at " << hz;
            }
        }
    }
}

TEST(NonlinearSvf, LowPassPassesDcAndResonatesNearTheCutoff) {
    NonlinearSvf s;
    s.setCrisp(1000.0f, 0.9f);
    const double wc = 2.0 * M_PI * 1000.0 / 44100.0;
    // No samples are processed here: both checks evaluate the model with the filter's tuning.
    EXPECT_NEAR(std::abs(svfResponse(s.f, s.q, 1e-6, false)), 1.0, 1e-6);
    EXPECT_GT(std::abs(svfResponse(s.f, s.q, wc, false)), 2.0);
}

TEST(NonlinearSvf, Tuning) {
    NonlinearSvf s;
    // The untuned filter already has the f of a 1000 Hz cutoff, 2 sin(pi 1000 / 88200). The
    // divisor is twice 44100 because the filter iterates twice per sample. Its q of 2 is what the
    // damping formula below gives for a base of 0.
    EXPECT_FLOAT_EQ(s.f, 0.0712229f);
    EXPECT_EQ(s.q, 2.0f);
    s.setJuicy24(1000.0f, 0.5f);
    EXPECT_FLOAT_EQ(s.base, 0.45f);
    EXPECT_FLOAT_EQ(s.nonlinearity, 0.0135f);
    EXPECT_FLOAT_EQ(s.f, static_cast<float>(2.0 * std::sin(M_PI * 1000.0 / 88200.0)));
    // Damping falls as base rises: 0.45^0.25 is about 0.819, so q is about 0.362.
    EXPECT_FLOAT_EQ(s.q, 2.0f * (1.0f - std::pow(0.45f, 0.25f)));
    // Here 0.005 becomes 0.009, a factor of 1.8, where setJuicy24 above turned 0.5 into 0.45, a
    // factor of 0.9.
    s.setJuicy12(1000.0f, 0.005f);
    EXPECT_FLOAT_EQ(s.base, 0.009f);
    s.setCrisp(40000.0f, 0.0f);
    // Without a cap, 40000 Hz would give f of about 1.98; it is held at 0.9.
    EXPECT_FLOAT_EQ(s.f, 0.9f);
    // A resonance of 0 asks for q = 2, but the bound 2 / f - f / 2 is lower at this f: 2.222 -
    // 0.45 = 1.772.
    EXPECT_FLOAT_EQ(s.q, std::min(2.0f, 2.0f / 0.9f - 0.45f));
    EXPECT_EQ(s.nonlinearity, 0.0f);
    // The cutoff keeps the requested value even though f was capped.
    EXPECT_EQ(s.cutoff, 40000.0f);
}

TEST(NonlinearSvf, InvalidStateClearsAllFour) {
    NonlinearSvf s;
    s.low1 = 0.5f;
    s.band1 = 0.25f;
    s.low2 = 0.1f;
    // True means that the state was usable and stays as it was; false means that it had to be
    // cleared.
    EXPECT_TRUE(s.resetIfInvalid());
    EXPECT_EQ(s.low1, 0.5f);
    // One bad value in the second stage also discards the finite values of the first.
    s.band2 = NAN;
    EXPECT_FALSE(s.resetIfInvalid());
    EXPECT_EQ(s.low1, 0.0f);
    EXPECT_EQ(s.band1, 0.0f);
    EXPECT_EQ(s.low2, 0.0f);
    EXPECT_EQ(s.band2, 0.0f);
    // Every process operation begins with the check.
    s.low1 = NAN;
    float v = 0.0f;
    s.processBandpass(&v, 1);
    // The state is cleared before the first sample is computed, so silence comes out instead of
    // NaN.
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(s.low1, 0.0f);
}

TEST(NonlinearSvf, BlowUpGuardPassesTheInputAndRestarts) {
    NonlinearSvf s;
    s.setJuicy12(5000.0f, 0.2f);
    float v[3] = {5000.0f, 0.0f, 0.0f};
    s.processLowpass(v, 1);
    // The output is the mean of two iterations, so getting exactly the input back means that the
    // guard replaced both.
    EXPECT_EQ(v[0], 5000.0f);
    EXPECT_EQ(s.low1, 0.0f);
    EXPECT_EQ(s.band1, 0.0f);
    // From a cleared state silence gives silence; anything left in the state would ring here.
    s.processLowpass(v + 1, 2);
    EXPECT_EQ(v[1], 0.0f);

    // Morphing has the same guard.
    NonlinearSvf m;
    m.setMorphing(5000.0f, 0.2f, 0.5f);
    float x = -8000.0f;
    m.processMorphing(&x, 1);
    EXPECT_EQ(x, -8000.0f);
    EXPECT_EQ(m.band1, 0.0f);

    // Guard tripping only in the first iteration: half the output is the input.
    NonlinearSvf half;
    half.setCrisp(1000.0f, 0.0f);
    half.band1 = 100.0f;  // with this input the first iteration pushes it past 100
    float u = 300.0f;
    // With f about 0.0712 and q = 2 the first iteration finds low = 7.1 and high = 300 - 200 - 7.1
    // = 92.9, so the band state reaches about 106.6 and trips the guard. That iteration yields 300
    // and zeroes the state; the second starts from zero with low = 0, and the mean is 150.
    half.processLowpass(&u, 1);
    NonlinearSvf fromZero;
    fromZero.setCrisp(1000.0f, 0.0f);
    float low = fromZero.low1 + fromZero.f * fromZero.band1;
    EXPECT_FLOAT_EQ(u, (300.0f + low) * 0.5f);
}

TEST(NonlinearSvf, MorphRampsJumpOnceThenGlide) {
    NonlinearSvf s;
    s.setMorphing(1000.0f, 0.3f, 0.0f);
    EXPECT_EQ(s.lowWeight.current, 1.0f);
    EXPECT_EQ(s.highWeight.current, 0.0f);
    // The first set call put the weights straight on their targets; this one leaves them in place
    // and starts a ramp. A distance of 1 at 0.001 per sample takes 1000 samples.
    s.setMorphing(1000.0f, 0.3f, 1.0f);
    EXPECT_EQ(s.lowWeight.target, 0.0f);
    EXPECT_EQ(s.highWeight.target, 1.0f);
    EXPECT_EQ(s.lowWeight.step, -0.001f);
    EXPECT_EQ(s.highWeight.step, 0.001f);
    // One sample short of the full ramp, so neither weight may have arrived yet.
    std::vector<float> v(999, 0.0f);
    s.processMorphing(v.data(), 999);
    EXPECT_GT(s.lowWeight.current, 0.0f);
    EXPECT_LT(s.highWeight.current, 1.0f);
    float x = 0.0f;
    // One call finishes the nominal 1000 samples and two more go beyond it. The exact values below
    // require the ramp to stop on its target, with no rounding residue or overshoot.
    for (int i = 0; i < 3; ++i)
        s.processMorphing(&x, 1);
    EXPECT_EQ(s.lowWeight.current, 0.0f);
    EXPECT_EQ(s.highWeight.current, 1.0f);
    // Half way weights both by 0.875; morph is stored unclamped.
    NonlinearSvf h;
    h.setMorphing24(1000.0f, 0.3f, 0.5f);
    // 0.875 is 1 - 0.5^3, so the two weights add up to 1.75 in the middle and not to one.
    EXPECT_FLOAT_EQ(h.lowWeight.current, 0.875f);
    EXPECT_FLOAT_EQ(h.highWeight.current, 0.875f);
    h.setMorphing24(1000.0f, 0.3f, 1.7f);
    EXPECT_EQ(h.morph, 1.7f);
    // The weight for 1.7 is the one for morph 1. The target is read because this second call
    // starts a ramp and does not move the current value.
    EXPECT_EQ(h.lowWeight.target, 0.0f);
}

TEST(NonlinearSvf, MorphAtTheEndsIsLowOrHighPass) {
    std::vector<float> input(300);
    for (int i = 0; i < 300; ++i)
        input[i] = 0.3f * std::sin(i * 0.11f) + 0.2f * std::sin(i * 1.3f);
    NonlinearSvf a, b;
    // On a fresh filter the weights jump, so the output is purely low pass from the first sample.
    // The comparison also needs setMorphing and setJuicy12 to tune alike for equal arguments.
    a.setMorphing(2000.0f, 0.4f, 0.0f);
    b.setJuicy12(2000.0f, 0.4f);
    std::vector<float> x = input, y = input;
    a.processMorphing(x.data(), 300);
    b.processLowpass(y.data(), 300);
    for (int i = 0; i < 300; ++i)
        EXPECT_NEAR(x[i], y[i], 1e-6) << i;
    NonlinearSvf c, d;
    c.setMorphing(2000.0f, 0.4f, 1.0f);
    d.setJuicy12(2000.0f, 0.4f);
    x = input;
    y = input;
    c.processMorphing(x.data(), 300);
    d.processHighpass(y.data(), 300);
    for (int i = 0; i < 300; ++i)
        EXPECT_NEAR(x[i], y[i], 1e-6) << i;
}

TEST(NonlinearSvf, OnlyHighpassAndMorph24LimitTheirInput) {
    auto run = [](void (NonlinearSvf::*process)(float*, int), float level) {
        NonlinearSvf s;
        s.setMorphing24(1500.0f, 0.0f, 0.5f);
        // Without the cubic term the filter core is linear: five times the input gives five times
        // the output unless the input is limited first.
        s.nonlinearity = 0.0f;
        std::vector<float> v(64, level);
        (s.*process)(v.data(), 64);
        return v;
    };
    // Exact equality of whole buffers: a level of 5 must be cut to the same value as a level of 1
    // from the first sample on.
    EXPECT_EQ(run(&NonlinearSvf::processHighpass24, 5.0f), run(&NonlinearSvf::processHighpass24, 1.0f));
    EXPECT_EQ(run(&NonlinearSvf::processMorphing24, 5.0f), run(&NonlinearSvf::processMorphing24, 1.0f));
    const auto low5 = run(&NonlinearSvf::processLowpass24, 5.0f);
    const auto low1 = run(&NonlinearSvf::processLowpass24, 1.0f);
    const auto band5 = run(&NonlinearSvf::processBandpass24, 5.0f);
    const auto band1 = run(&NonlinearSvf::processBandpass24, 1.0f);
    for (int i = 0; i < 64; ++i) {
        EXPECT_NEAR(low5[i], 5.0f * low1[i], 1e-4) << i;
        EXPECT_NEAR(band5[i], 5.0f * band1[i], 1e-4) << i;
    }
}

TEST(NonlinearSvf, TwentyFourDbIsTwoStagesInSeries) {
    std::vector<float> input(200);
    for (int i = 0; i < 200; ++i)
        input[i] = 0.5f * std::sin(i * 0.2f);
    NonlinearSvf two;
    two.setCrisp(1200.0f, 0.3f);
    std::vector<float> a = input;
    two.processLowpass24(a.data(), 200);
    NonlinearSvf one, other;
    one.setCrisp(1200.0f, 0.3f);
    other.setCrisp(1200.0f, 0.3f);
    std::vector<float> b = input;
    // The whole buffer passes one filter before the other sees it. Since the first stage gets
    // nothing back from the second, this gives the same samples as running both stages per sample.
    one.processLowpass(b.data(), 200);
    other.processLowpass(b.data(), 200);
    for (int i = 0; i < 200; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-6) << i;
}

TEST(NonlinearSvf, CubicTermLimitsTheBandState) {
    NonlinearSvf linear, juicy;
    linear.setCrisp(800.0f, 1.0f);
    juicy.setJuicy24(800.0f, 1.0f);
    std::vector<float> a(2000), b(2000);
    // The drive sits at the cutoff, where the band output is strongest and the cubic term has the
    // most to act on.
    for (int i = 0; i < 2000; ++i)
        a[i] = b[i] = 2.0f * std::sin(2.0f * 3.1415927f * 800.0f / 44100.0f * i);
    linear.processBandpass(a.data(), 2000);
    juicy.processBandpass(b.data(), 2000);
    float peakLinear = 0, peakJuicy = 0;
    // The first 1000 samples are left out so that the build-up of the resonance does not count as
    // a peak.
    for (int i = 1000; i < 2000; ++i) {
        peakLinear = std::max(peakLinear, std::fabs(a[i]));
        peakJuicy = std::max(peakJuicy, std::fabs(b[i]));
    }
    EXPECT_LT(peakJuicy, peakLinear * 0.8f);
}

} // namespace

// The single-channel operation of each mode.
static void processSingle(NonlinearSvf& s, NonlinearSvf::Mode mode, float* x, int n) {
    // There is no default: a mode without a case would leave x untouched, and the pair test would
    // then compare against raw input.
    switch (mode) {
    case NonlinearSvf::kLowpass: s.processLowpass(x, n); break;
    case NonlinearSvf::kLinearLowpass: s.processLinearLowpass(x, n); break;
    case NonlinearSvf::kHighpass: s.processHighpass(x, n); break;
    case NonlinearSvf::kBandpass: s.processBandpass(x, n); break;
    case NonlinearSvf::kMorphing: s.processMorphing(x, n); break;
    case NonlinearSvf::kLowpass24: s.processLowpass24(x, n); break;
    case NonlinearSvf::kHighpass24: s.processHighpass24(x, n); break;
    case NonlinearSvf::kBandpass24: s.processBandpass24(x, n); break;
    case NonlinearSvf::kMorphing24: s.processMorphing24(x, n); break;
    }
}

// The two-channel pass gives each channel exactly what its own process
// operation gives, the blow-up guard and the morph ramps included.
TEST(NonlinearSvf, PairMatchesSingleChannels) {
    const NonlinearSvf::Mode modes[] = {
        NonlinearSvf::kLowpass,   NonlinearSvf::kLinearLowpass, NonlinearSvf::kHighpass,
        NonlinearSvf::kBandpass,  NonlinearSvf::kMorphing,      NonlinearSvf::kLowpass24,
        NonlinearSvf::kHighpass24, NonlinearSvf::kBandpass24,  NonlinearSvf::kMorphing24,
    };
    for (const NonlinearSvf::Mode mode : modes) {
        NonlinearSvf a[2], b[2];
        for (int ch = 0; ch < 2; ++ch) {
            // Different cutoffs make swapped channels or shared coefficients show up as a
            // mismatch.
            const float hz = ch == 0 ? 800.0f : 6000.0f;
            for (NonlinearSvf* s : {&a[ch], &b[ch]}) {
                if (mode == NonlinearSvf::kMorphing)
                    s->setMorphing(hz, 0.95f, 0.3f);
                else if (mode == NonlinearSvf::kMorphing24)
                    s->setMorphing24(hz, 0.95f, 0.3f);
                else
                    s->setJuicy12(hz, 0.95f);
            }
        }
        std::vector<float> x[2], y[2];
        for (int ch = 0; ch < 2; ++ch) {
            // At i = 37 the first channel gets 400 sin(1.85), about 384, between neighbours no
            // larger than one.
            x[ch].resize(300);
            // Some spikes trip the guard of the guarded modes.
            for (int i = 0; i < 300; ++i)
                x[ch][i] = (i % 37 == 0 ? 400.0f : 1.0f) * std::sin(0.05f * (ch + 1) * i);
            y[ch] = x[ch];
        }
        NonlinearSvf::processPair(mode, a[0], a[1], x[0].data(), x[1].data(), 300);
        for (int ch = 0; ch < 2; ++ch) {
            processSingle(b[ch], mode, y[ch].data(), 300);
            // Bit for bit (a state that ran away compares as the same NaN).
            EXPECT_EQ(std::memcmp(x[ch].data(), y[ch].data(), 300 * sizeof(float)), 0) << mode << " " << ch;
            // Reads four floats starting at low1, so it covers the whole state only while low1,
            // band1, low2 and band2 stay adjacent in the class.
            EXPECT_EQ(std::memcmp(&a[ch].low1, &b[ch].low1, 4 * sizeof(float)), 0) << mode << " " << ch;
            EXPECT_EQ(a[ch].lowWeight.current, b[ch].lowWeight.current);
        }
    }
}
