/*
 * Exercises a two-channel filter whose process call picks an algorithm by mode number and keeps
 * each channel's states in one small array that the modes share. Parameters are set first, then
 * buffers are filtered, mostly in place, and the outputs are compared with formulas written out
 * here or with a second filter. Mode 0 gets the closest check: ModeZeroReference recomputes it one
 * channel at a time and must match exactly. Other tests cover bad states, overload guards and heap
 * use.
 */
#include "StereoModeFilter.h"

#include "KnobCurves.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

TEST(StereoModeFilter, InitWritesTheClipShape) {
    StereoModeFilter f;
    EXPECT_EQ(f.clipCurve, 4.999999f);
    EXPECT_EQ(f.clipCeiling, 1.1f);
    EXPECT_EQ(f.clipUpper, 1.0f);
    EXPECT_EQ(f.clipLower, -1.0f);
    EXPECT_EQ(f.clipSpare, 1.0f);
    EXPECT_EQ(f.clipLimit, 1.2f);
    f.setParameters(0.4f, 0.2f, 0.3f);
    // Both cutoffs are stored halved, 0.4 as 0.2 and 0.2 as 0.1, while the resonance is stored as
    // given. Expected values further down start from the halves.
    EXPECT_EQ(f.cutoffA, 0.2f);
    EXPECT_EQ(f.cutoffB, 0.1f);
    EXPECT_EQ(f.resonance, 0.3f);
}

TEST(StereoModeFilter, ModesAboveThreeAddInputToOutput) {
    StereoModeFilter f;
    std::vector<float> l = {0.5f, -1.0f}, r = {2.0f, 3.0f};
    f.process(4, 2, l.data(), r.data(), l.data(), r.data());
    // Input and output are the same buffers, so the addition doubles each sample. The later call
    // with -1, a huge number when unsigned, takes the same branch and doubles them again.
    EXPECT_EQ(l, (std::vector<float>{1.0f, -2.0f}));
    EXPECT_EQ(r, (std::vector<float>{4.0f, 6.0f}));
    f.process(-1, 2, l.data(), r.data(), l.data(), r.data());  // compared unsigned
    EXPECT_EQ(l, (std::vector<float>{2.0f, -4.0f}));
}

// First output of mode 0 from zero states: x g^4, bent by the cubic, times the make-up gain.
float firstLadderOutput(float x, float g) {
    float y = x * g * g * g * g;
    y = y - 0.166667f * y * y * y;
    return y * knobToGain(levelStepToGain(3));
}

TEST(StereoModeFilter, LadderMakeUpGain) {
    EXPECT_NEAR(knobToGain(levelStepToGain(3)), 1.41066f, 1e-4);
}

TEST(StereoModeFilter, LadderInputIsSoftClipped) {
    // Between 1 and 1.2 the curve bends: 1.1 gives (5 x 0.1 x -0.5 + 1) x 0.1 + 1 = 1.075. At 1.2
    // it reaches 1.1, the value held from there on, so the two parts join without a step.
    struct Case {
        float in, clipped;
    } cases[] = {{0.5f, 0.5f}, {2.0f, 1.1f}, {5.0f, 1.1f}, {1.1f, 1.075f}, {1.2f, 1.1f}, {-2.0f, -1.1f}};
    for (const Case& c : cases) {
        StereoModeFilter f;
        f.setParameters(0.6f, 0.6f, 0.0f);
        float l = c.in, r = c.in;
        f.process(0, 1, &l, &r, &l, &r);
        const float K = 0.3f;
        // K is half of 0.6, and K + 0.8 K (1 - K) gives 0.3 x 1.56 = 0.468.
        const float g = K * (1.8f - 0.8f * K);  // equal cutoffs
        EXPECT_NEAR(l, firstLadderOutput(c.clipped, g), 1e-6) << c.in;
        EXPECT_EQ(l, r);
    }
}

TEST(StereoModeFilter, LadderChannelsFollowTheirOwnCutoff) {
    StereoModeFilter f;
    f.setParameters(0.8f, 0.1f, 0.5f);
    std::vector<float> l(400), r(400);
    for (int i = 0; i < 400; ++i)
        l[i] = r[i] = 0.5f * std::sin(i * 1.2f);
    f.process(0, 400, l.data(), r.data(), l.data(), r.data());
    double el = 0, er = 0;
    // The first 200 samples are left out so that settling does not count. Four times the energy
    // means twice the amplitude.
    for (int i = 200; i < 400; ++i) {
        el += l[i] * l[i];
        er += r[i] * r[i];
    }
    EXPECT_GT(el, er * 4.0);
}

TEST(StereoModeFilter, ResonatorsPassDc) {
    StereoModeFilter f;
    f.setParameters(0.2f, 0.05f, 0.4f);
    std::vector<float> l(3000, 0.3f), r(3000, 0.3f);
    f.process(1, 3000, l.data(), r.data(), l.data(), r.data());
    EXPECT_NEAR(l.back(), 0.3f, 1e-4);
    EXPECT_NEAR(r.back(), 0.3f, 1e-3);
    EXPECT_EQ(f.left[0], 0.0f);  // mode 1 keeps y and w in the second and third floats
    EXPECT_NEAR(f.left[1], 0.3f, 1e-4);
}

TEST(StereoModeFilter, BiquadsUseCutoffAForBothChannels) {
    for (int mode : {2, 3}) {
        StereoModeFilter f;
        f.setParameters(0.3f, 0.9f, 0.2f);
        std::vector<float> l(64), r(64);
        for (int i = 0; i < 64; ++i)
            l[i] = r[i] = 0.4f * std::sin(i * 0.7f);
        f.process(mode, 64, l.data(), r.data(), l.data(), r.data());
        EXPECT_EQ(l, r) << mode;
        // A cutoffA of 0 is designed as w = 0.001, as is a tiny one.
        StereoModeFilter a, b;
        a.setParameters(0.0f, 0.5f, 0.2f);
        // At w = 0.3 for a setting of 0.1, as in the high-pass test, 0.0002 would give 0.0006,
        // which is under the floor. The second cutoffs differ as well and must not matter.
        b.setParameters(0.0002f, 0.1f, 0.2f);
        std::vector<float> x(32, 0.5f), y(32, 0.5f), xr(32, 0.5f), yr(32, 0.5f);
        a.process(mode, 32, x.data(), xr.data(), x.data(), xr.data());
        b.process(mode, 32, y.data(), yr.data(), y.data(), yr.data());
        EXPECT_EQ(x, y) << mode;
    }
}

TEST(StereoModeFilter, HighPassGuardsEachChannelItsOwnWay) {
    StereoModeFilter f;
    f.setParameters(0.1f, 0.1f, 0.0f);
    const float w = 0.3f;
    const float a = 1.0f / (1.0f + std::sin(w));
    const float b0 = 0.5f * (1.0f + std::cos(w)) * a;
    const float b2 = b0;
    std::vector<float> l(40, 0.0f), r(40, 0.0f);
    l[0] = r[0] = 10.0f;  // b0 x 10 > 4
    // These inputs show which coefficients still act after the clear: b2 works two samples late,
    // so they return at indexes 3, 4 and 5.
    r[1] = 1.0f;
    r[2] = 2.0f;
    r[3] = 3.0f;
    f.process(3, 40, l.data(), r.data(), l.data(), r.data());
    // Left: the wild sample is muted, but the state remembers it.
    EXPECT_EQ(l[0], 0.0f);
    EXPECT_NE(l[1], 0.0f);
    // Right: states cleared, the rest of the chunk runs on b2 alone.
    EXPECT_EQ(r[0], 0.0f);
    EXPECT_EQ(r[1], 0.0f);
    // If the right states had kept the loud input, b2 x 10 would show up here.
    EXPECT_EQ(r[2], 0.0f);
    EXPECT_FLOAT_EQ(r[3], b2 * 1.0f);
    EXPECT_FLOAT_EQ(r[4], b2 * 2.0f);
    EXPECT_FLOAT_EQ(r[5], b2 * 3.0f);
    EXPECT_EQ(r[6], 0.0f);
    // The next chunk starts with the full design again.
    StereoModeFilter g;
    g.setParameters(0.1f, 0.1f, 0.0f);
    std::vector<float> gl(40, 0.0f), gr(40, 0.0f);
    gr[0] = 10.0f;
    // Index 32 opens the second chunk of 32 with empty states, so an input of 1 comes out as b0.
    gr[32] = 1.0f;
    g.process(3, 40, gl.data(), gr.data(), gl.data(), gr.data());
    EXPECT_FLOAT_EQ(gr[32], b0);
}

TEST(StereoModeFilter, BadStatesAreClearedFirst) {
    StereoModeFilter f;
    f.left[2] = NAN;
    // This is a denormal, below the smallest normal float of about 1.2e-38. Mode 7 only adds input
    // to output, so the cleanup shows without a filter changing the states.
    f.right[4] = 1e-40f;
    f.left[1] = 0.5f;
    float l = 0.0f, r = 0.0f;
    f.process(7, 1, &l, &r, &l, &r);
    EXPECT_EQ(f.left[2], 0.0f);
    EXPECT_EQ(f.right[4], 0.0f);
    EXPECT_EQ(f.left[1], 0.5f);
    f.clearStates();
    EXPECT_EQ(f.left[1], 0.0f);
}

TEST(StereoModeFilter, ProcessDoesNotAllocate) {
    StereoModeFilter f;
    f.setParameters(0.3f, 0.6f, 0.7f);
    std::vector<float> l(128), r(128);
    for (int i = 0; i < 128; ++i)
        l[i] = r[i] = 3.0f * std::sin(i * 0.9f);
    brastel::test::AllocationCounter counter;
    for (int mode = 0; mode <= 4; ++mode)
        f.process(mode, 128, l.data(), r.data(), l.data(), r.data());
    EXPECT_EQ(counter.count(), 0u);
}

} // namespace

// Mode 0's cubic last stage is held at its peak, so full resonance at the top
// cutoff stays bounded on loud input.
TEST(StereoModeFilter, LadderStaysBoundedAtFullResonance) {
    StereoModeFilter f;
    f.setParameters(1.0f, 0.25f, 1.0f);
    std::vector<float> left(2048), right(2048);
    for (int i = 0; i < 2048; ++i)
        left[i] = right[i] = (i * 7919 % 1000) / 333.0f - 1.5f;
    f.process(0, 2048, left.data(), right.data(), left.data(), right.data());
    // The cubic y - y^3 / 6 peaks at y = sqrt(2) with 1.41421 - 0.47140 = 0.94281, rounded up
    // here. Past the peak it turns back and grows without limit, as y = 6 gives -30, so the bound
    // depends on the hold.
    const float bound = 0.9429f * knobToGain(levelStepToGain(3));
    for (int i = 0; i < 2048; ++i) {
        ASSERT_LE(std::fabs(left[i]), bound) << i;
        ASSERT_LE(std::fabs(right[i]), bound) << i;
    }
}

namespace {

// Mode 0 written out for one channel: the input clip, then the four stages with
// feedback and the cubic last stage held at its peak, then the make-up gain.
struct ModeZeroReference {
    float g, c, fb;
    float p = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    float sample(float in) {
        float x = in;
        if (!(-1.0f < x && x < 1.0f)) {
            const float r = std::fabs(x);
            const float shaped = r > 1.2f ? 1.1f : (4.999999f * (r - 1.0f) * -0.5f + 1.0f) * (r - 1.0f) + 1.0f;
            x = x < 0.0f ? -shaped : shaped;
        }
        x = x - fb * s4;
        // Each stage combines its input now and one sample ago with its own last output. With c =
        // 2g - 1 a constant passes at gain 2g / (1 + c) = 1. The s values must stay old until all
        // four stages are computed.
        const float t1 = (p + x) * g - c * s1;
        const float t2 = (t1 + s1) * g - c * s2;
        const float t3 = (t2 + s2) * g - c * s3;
        float y = (t3 + s3) * g - c * s4;
        y = std::min(1.4142135f, std::max(-1.4142135f, y));
        y = y - 0.166667f * y * y * y;
        s1 = t1;
        s2 = t2;
        s3 = t3;
        s4 = y;
        p = x;
        return y * knobToGain(levelStepToGain(3));
    }
};

} // namespace

// Mode 0 over loud noise, both channels at their own cutoffs, across calls,
// against the equations written out channel by channel.
TEST(StereoModeFilter, LadderMatchesItsEquationsSampleBySample) {
    for (float res : {0.0f, 0.6f, 1.0f}) {
        StereoModeFilter f;
        f.setParameters(0.7f, 0.2f, res);
        const float K = 0.35f, L = 0.1f;
        // M comes from the mean of both cutoffs, so each channel's g also depends on the other's
        // cutoff. Here M = 0.775, gL = 0.35 + 0.217 = 0.567 and gR = 0.1 + 0.062 = 0.162.
        const float M = 1.0f - (K + L) / 2.0f;
        const float gL = K + 0.8f * K * M, gR = L + 0.8f * L * M;
        const float fb = res * ((5.6f * M * M + (1.0f - M)) * 0.5f * M + 1.0f);
        ModeZeroReference left{gL, 2.0f * gL - 1.0f, fb}, right{gR, 2.0f * gR - 1.0f, fb};
        std::vector<float> l(300), r(300);
        for (int i = 0; i < 300; ++i) {
            l[i] = 1.6f * std::sin(i * 0.37f) + 0.3f * std::sin(i * 2.1f);
            r[i] = 1.3f * std::cos(i * 0.11f);
        }
        std::vector<float> outL(300), outR(300);
        f.process(0, 100, l.data(), r.data(), outL.data(), outR.data());
        // The split at 100 shows that the states carry over between calls.
        f.process(0, 200, l.data() + 100, r.data() + 100, outL.data() + 100, outR.data() + 100);
        for (int i = 0; i < 300; ++i) {
            // Exact equality ties the reference to the filter's rounding, so its order of
            // operations matters.
            ASSERT_EQ(outL[i], left.sample(l[i])) << res << " " << i;
            ASSERT_EQ(outR[i], right.sample(r[i])) << res << " " << i;
        }
        EXPECT_EQ(f.left[4], left.s4);
        EXPECT_EQ(f.right[0], right.p);
    }
}
