/*
 * Checks a filter built from second-order sections and a limiter. The section tests call design
 * directly and compare its coefficients, damping and limiter fields with closed formulas. The
 * filter tests go through set, which turns mode, frequency, resonance and drive into section
 * designs, and then through process, which rewrites the buffer in place. Section and limiter state
 * carries over between process calls, so a test that feeds a second buffer depends on what the
 * first one left behind. After setSampleRate, set has to be called again before sound comes
 * through.
 */
#include "FourStageFilter.h"
#include "SaturatingSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(SaturatingSection, DesignLimitsAndDamping) {
    SaturatingSection s;
    s.setSampleRate(44100.0f);
    s.design(0, 20000.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(s.warp, 1.0f);  // a quarter of the rate: tan(pi / 4)
    EXPECT_FLOAT_EQ(s.damping, 1.4142135f);
    EXPECT_FLOAT_EQ(s.outputGain, 1.0f);
    s.design(1, 1000.0f, 1.0f, 0.0f);
    // Damping falls in a straight line with resonance, 1.4142135 - 1.3142135 * resonance, so it is
    // 1.4142135 at 0 and 0.1 at 1 and never reaches zero.
    EXPECT_NEAR(s.damping, 0.1f, 1e-6);
    EXPECT_FLOAT_EQ(s.outputGain, 0.85f);
    EXPECT_FLOAT_EQ(s.warp, static_cast<float>(std::tan(M_PI * 1000.0 / 44100.0)));
    s.design(0, 1000.0f, 3.0f, 0.0f);
    EXPECT_NEAR(s.damping, 0.1f, 1e-6);  // resonance clamped to 1
}

TEST(SaturatingSection, LimiterFields) {
    SaturatingSection s;
    s.design(0, 1000.0f, 0.5f, 0.5f);
    // The other fields follow from ceiling and upper: kneeEnd lies as far above the ceiling as
    // upper lies below it, 2 * 0.5 - 0.375 = 0.625, and curve is 1 / (kneeEnd - upper) = 1 / 0.25
    // = 4.
    EXPECT_FLOAT_EQ(s.ceiling, 0.5f);
    EXPECT_FLOAT_EQ(s.upper, 0.375f);
    EXPECT_FLOAT_EQ(s.lower, -0.375f);
    EXPECT_FLOAT_EQ(s.kneeEnd, 0.625f);
    EXPECT_FLOAT_EQ(s.curve, 4.0f);
    s.design(0, 1000.0f, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(s.ceiling, 1.5f);
    EXPECT_FLOAT_EQ(s.upper, 1.499f);
    // A new sample rate throws the design away: the limiter fields return to fixed defaults and b0
    // becomes 0, which mutes the section until the next design.
    s.setSampleRate(48000.0f);
    EXPECT_EQ(s.curve, 1.0f);
    EXPECT_EQ(s.ceiling, 1.2f);
    EXPECT_EQ(s.upper, 0.7f);
    EXPECT_EQ(s.lower, -0.7f);
    EXPECT_EQ(s.kneeEnd, 1.7f);
    EXPECT_EQ(s.b0, 0.0f);
}

TEST(SaturatingSection, UnityAtDcForLowPassAndAtNyquistForHighPass) {
    for (int type : {0, 1}) {
        SaturatingSection s;
        s.design(type, 2000.0f, 0.3f, 0.0f);
        // At DC z is 1, so the response is the plain sum of the coefficients; at Nyquist z is -1,
        // which flips the sign of b1 and a1.
        const double dc = (s.b0 + s.b1 + s.b2) / (1.0 + s.a1 + s.a2);
        const double nyquist = (s.b0 - s.b1 + s.b2) / (1.0 - s.a1 + s.a2);
        EXPECT_NEAR(type == 1 ? nyquist : dc, 1.0, 1e-5) << type;
        EXPECT_NEAR(type == 1 ? dc : nyquist, 0.0, 1e-5) << type;
        // A constant input is a DC signal, and 4000 samples give the start-up transient time to
        // die away before the last one is compared.
        std::vector<float> v(4000, 0.01f);
        s.process(v.data(), 4000);
        EXPECT_NEAR(v.back(), type == 1 ? 0.0f : 0.01f, 1e-5) << type;
    }
}

TEST(SaturatingSection, DegenerateDesignsLeaveFiniteCoefficients) {
    SaturatingSection s;
    // The tangent of a zero frequency is 0, so a division by it must not leave an infinity or NaN
    // in the coefficients.
    s.design(0, 0.0f, 0.5f, 0.0f);
    for (float c : {s.b0, s.b1, s.b2, s.a1, s.a2})
        EXPECT_TRUE(std::isfinite(c));
    // The section is recursive, so one non-finite value left in its state would spoil the outputs
    // that follow; sanitize replaces it with 0.
    s.x1 = NAN;
    s.y2 = INFINITY;
    s.sanitize();
    EXPECT_EQ(s.x1, 0.0f);
    EXPECT_EQ(s.y2, 0.0f);
}

TEST(FourStageFilter, LimiterSequence) {
    FourStageFilter f;
    f.set(5, 1000.0f, 0.3f, 0.5f, 0.0f);  // a mode above 4 runs the limiter and no section
    EXPECT_EQ(f.limiterOn, 1);
    std::vector<float> v(40, 1.0f);
    f.process(v.data(), 40);
    // Each output halves the distance to 0.25: 0.625 is 0.375 above it, 0.4375 is 0.1875 above it
    // and 0.34375 is 0.09375 above it. After 40 samples float rounding lands on 0.25 exactly.
    EXPECT_FLOAT_EQ(v[0], 0.625f);
    EXPECT_FLOAT_EQ(v[1], 0.4375f);
    EXPECT_FLOAT_EQ(v[2], 0.34375f);
    for (int i = 3; i < 40; ++i) {
        EXPECT_LE(v[i], v[i - 1]);
        EXPECT_GE(v[i], 0.25f);
    }
    EXPECT_EQ(v[39], 0.25f);
    // Negative samples are scaled by 1.75 but not held down here, and the limiting of the previous
    // buffer does not leak into them.
    std::vector<float> n(5, -1.0f);
    f.process(n.data(), 5);
    for (float x : n)
        EXPECT_EQ(x, -1.75f);
}

TEST(FourStageFilter, ReleaseGlidesBack) {
    FourStageFilter f;
    f.set(5, 1000.0f, 0.3f, 0.5f, 0.0f);
    std::vector<float> v(40, 1.0f);
    f.process(v.data(), 40);
    float x = 0.1f;  // v = 0.175 below t
    f.process(&x, 1);
    // offset = last - v at the transition, so the first release sample is the last output.
    EXPECT_FLOAT_EQ(x, 0.175f);
    // The previous buffer settled at 0.25, and 0.25 - 0.175 = 0.075.
    EXPECT_FLOAT_EQ(f.limiter.offset, 0.075f);
    EXPECT_EQ(f.limiter.above, 0);
}

TEST(FourStageFilter, DriveZeroLeavesTheLimiterOff) {
    FourStageFilter f;
    f.set(5, 1000.0f, 0.3f, 0.0f, 0.0f);
    EXPECT_EQ(f.limiterOn, 0);
    // With the limiter off its input scaling is skipped too, so even a sample far above full scale
    // comes back bit for bit.
    float x = 3.0f;
    f.process(&x, 1);
    EXPECT_EQ(x, 3.0f);
}

TEST(FourStageFilter, ModeZeroLeavesTheBuffer) {
    FourStageFilter f;
    // The drive of 0.5 matters: in mode 5 it would turn 1.0 into 0.625, so an unchanged buffer
    // shows that mode 0 bypasses the limiter as well.
    f.set(0, 1000.0f, 0.3f, 0.5f, 0.0f);
    std::vector<float> v = {1.0f, 0.5f, -2.0f};
    const std::vector<float> orig = v;
    f.process(v.data(), 3);
    EXPECT_EQ(v, orig);
}

TEST(FourStageFilter, FrequencyMap) {
    FourStageFilter f;
    f.setSampleRate(96000.0f);
    f.set(2, 20000.0f, 0.0f, 0.0f, 0.0f);
    // 6150 is 150 + 6000, the value the mapping below reaches at 19000 Hz. A request for 20000 Hz
    // is held there; unheld it would give about 6468. The third section is tuned an octave higher,
    // at 12300.
    EXPECT_FLOAT_EQ(f.sections[0].warp, static_cast<float>(1.0 / std::tan(M_PI * 6150.0 / 96000.0)));
    EXPECT_FLOAT_EQ(f.sections[1].warp, f.sections[0].warp);
    EXPECT_FLOAT_EQ(f.sections[2].warp, static_cast<float>(1.0 / std::tan(M_PI * 12300.0 / 96000.0)));
    f.set(4, 1000.0f, 0.0f, 0.0f, 0.0f);
    // For 1000 Hz this gives about 420.6 Hz; the last section of mode 4 sits an octave lower, at
    // about 210.3 Hz.
    const double mapped = 150.0 + (1000.0 - 150.0) / 18850.0 * 6000.0;
    EXPECT_NEAR(f.sections[0].warp, std::tan(M_PI * mapped / 96000.0), 1e-5);
    EXPECT_NEAR(f.sections[3].warp, std::tan(M_PI * mapped * 0.5 / 96000.0), 1e-5);
    // Below 150 Hz the straight line no longer applies: it would give about 134 Hz for 100 Hz,
    // where 110 is expected.
    f.set(1, 100.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(f.sections[0].warp, 1.0 / std::tan(M_PI * 110.0 / 96000.0), 1e-2);
    // At 44.1 kHz the second frequency is held at a quarter of the rate.
    f.setSampleRate(44100.0f);
    f.set(2, 20000.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(f.sections[2].warp, 1.0f);
}

TEST(FourStageFilter, GainAndResonances) {
    FourStageFilter f;
    f.set(2, 1000.0f, 0.5f, 0.0f, 0.0f);
    // The input gain drops with the cube of the resonance, here to 0.8875. Resonance is capped at
    // 0.95 for it, so a setting of 1 still leaves about 0.228.
    EXPECT_FLOAT_EQ(f.gain, (1.0f - 0.125f) * 0.9f + 0.1f);
    EXPECT_NEAR(f.sections[0].damping, 1.4142135f - 1.3142135f * 0.45f, 1e-6);
    const float r2 = 0.7f * (1.0f - 0.55f * 0.55f);
    EXPECT_NEAR(f.sections[2].damping, 1.4142135f - 1.3142135f * r2, 1e-6);
    f.set(2, 1000.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(f.gain, (1.0f - 0.95f * 0.95f * 0.95f) * 0.9f + 0.1f);
}

TEST(FourStageFilter, SilentAfterSampleRateUntilSet) {
    FourStageFilter f;
    f.setSampleRate(48000.0f);
    // The constant input would show up at once if an undesigned section passed its input through.
    std::vector<float> v(64, 0.7f);
    f.process(v.data(), 64);
    for (float x : v)
        EXPECT_EQ(x, 0.0f);
    f.set(2, 1000.0f, 0.2f, 0.0f, 0.0f);
    std::vector<float> w(2000, 0.1f);
    f.process(w.data(), 2000);
    EXPECT_GT(std::fabs(w.back()), 0.01f);
    EXPECT_TRUE(std::isfinite(w.back()));
}

TEST(FourStageFilter, ModesRunTheirSections) {
    std::vector<float> input(128);
    for (int i = 0; i < 128; ++i)
        input[i] = 0.3f * std::sin(i * 0.21f);
    for (int mode : {1, 2, 3, 4}) {
        FourStageFilter f;
        f.set(mode, 2500.0f, 0.4f, 0.0f, 0.0f);
        // The sections are copied after set and before process, so both paths start from the same
        // coefficients and state and can be compared for exact equality.
        SaturatingSection s[4] = {f.sections[0], f.sections[1], f.sections[2], f.sections[3]};
        std::vector<float> a = input, b = input;
        f.process(a.data(), 128);
        if (mode == 2)
            for (float& x : b)
                x *= f.gain;
        // Modes 1 and 3 use two sections, and these are numbers 0 and 2, not 0 and 1.
        if (mode == 1 || mode == 3) {
            s[0].process(b.data(), 128);
            s[2].process(b.data(), 128);
        } else {
            for (SaturatingSection& sec : s)
                sec.process(b.data(), 128);
        }
        EXPECT_EQ(a, b) << mode;
    }
}

// A stereo pair in one pass gives each channel exactly what its own process
// gives, for every mode, with and without the limiter, and when the two
// channels run different section counts.
TEST(FourStageFilter, PairMatchesTwoSingleChannels) {
    struct Case {
        int modeL, modeR;
        float drive;
    } cases[] = {{1, 1, 0.0f}, {2, 2, 0.0f}, {3, 3, 0.3f}, {4, 4, 0.6f}, {2, 3, 0.2f}, {0, 2, 0.0f}};
    for (const Case& c : cases) {
        FourStageFilter pairL, pairR, soloL, soloR;
        // Left and right get different cutoffs and resonances, so mixed-up channels would change
        // the result.
        for (FourStageFilter* f : {&pairL, &soloL})
            f->set(c.modeL, 900.0f, 0.7f, c.drive, 0.0f);
        for (FourStageFilter* f : {&pairR, &soloR})
            f->set(c.modeR, 2500.0f, 0.4f, c.drive, 0.0f);
        std::vector<float> l(300), r(300);
        for (int i = 0; i < 300; ++i) {
            l[i] = 0.9f * std::sin(0.05f * i) + 0.3f * std::sin(0.9f * i);
            r[i] = 0.8f * std::cos(0.13f * i);
        }
        std::vector<float> sl = l, sr = r;
        // Three blocks of 100 make the pair carry its state from one call to the next, as the
        // single filters do.
        for (int done = 0; done < 300; done += 100) {
            FourStageFilter::processPair(pairL, pairR, l.data() + done, r.data() + done, 100);
            soloL.process(sl.data() + done, 100);
            soloR.process(sr.data() + done, 100);
        }
        EXPECT_EQ(l, sl) << c.modeL << " " << c.modeR;
        EXPECT_EQ(r, sr) << c.modeL << " " << c.modeR;
        // Equal state after the last block means that a later call, paired or single, would
        // continue identically.
        EXPECT_EQ(pairL.sections[0].y1, soloL.sections[0].y1);
        EXPECT_EQ(pairR.sections[2].x2, soloR.sections[2].x2);
    }
}

} // namespace
