/*
 * Exercises a cubic ladder filter, an extended ladder tuned through a polynomial and a resonance
 * table, and a pair of cubic ladders run one after the other. Tuning turns cutoff and resonance
 * into coefficients; the block passes then rewrite the buffer in place while the filter states
 * carry over from call to call. Expected values come from recursions worked by hand, closed-form
 * gains, or a second path through the same filters. The tests read coefficients and states
 * directly, so those fields have to stay accessible.
 */
#include "CubicLadderFilter.h"
#include "ExtendedLadderFilter.h"
#include "FilterTables.h"
#include "LadderFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(CubicLadderFilter, FreshRecordHoldsTheTuningOf2400Hz) {
    CubicLadderFilter f;
    EXPECT_EQ(f.tag, 1.0f);
    EXPECT_EQ(f.sampleRate, 44100.0f);
    EXPECT_EQ(f.cutoff, 2400.0f);
    EXPECT_EQ(f.resonance, 0.5f);
    EXPECT_NEAR(f.feedback, 1.54442f, 1e-5);
    // In these defaults p equals (1 + k) / 2: (1 - 0.627118) / 2 = 0.186441. Changing one of them
    // alone breaks that relation.
    EXPECT_NEAR(f.k, -0.627118f, 1e-6);
    EXPECT_NEAR(f.p, 0.186441f, 1e-6);
    // The defaults are what the tuning gives.
    CubicLadderFilter tuned;
    tuned.setCutoffAndResonance(2400.0f, 0.5f);
    EXPECT_NEAR(tuned.feedback, f.feedback, 1e-5);
    EXPECT_NEAR(tuned.k, f.k, 1e-6);
    EXPECT_NEAR(tuned.p, f.p, 1e-6);
    EXPECT_EQ(CubicLadderFilter(7).tag, 7.0f);
}

TEST(CubicLadderFilter, TuningClampsItsInputs) {
    CubicLadderFilter f;
    f.setCutoffAndResonance(5.0f, 2.0f);
    EXPECT_EQ(f.cutoff, 10.0f);
    EXPECT_EQ(f.resonance, 0.9999f);
    f.setCutoffAndResonance(30000.0f, -1.0f);
    EXPECT_EQ(f.cutoff, 20000.0f);
    EXPECT_EQ(f.resonance, 0.0001f);
    // Each single setter keeps the other value as it was last clamped, so the resonance stays at
    // 0.0001 and does not return to the -1 asked for above.
    f.setCutoff(1000.0f);
    EXPECT_EQ(f.resonance, 0.0001f);
    f.setResonance(0.3f);
    EXPECT_EQ(f.cutoff, 1000.0f);
    EXPECT_EQ(f.resonance, 0.3f);
}

TEST(CubicLadderFilter, CountZeroLeavesBufferAndStates) {
    CubicLadderFilter f;
    // One real sample first makes the states nonzero; on a fresh record, a zero-count call that
    // cleared them would go unnoticed.
    float x = 0.5f;
    f.process(&x, 1);
    const CubicLadderFilter before = f;
    float y = 3.0f;
    f.process(&y, 0);
    EXPECT_EQ(y, 3.0f);
    EXPECT_EQ(f.y4, before.y4);
    EXPECT_EQ(f.x0, before.x0);
}

TEST(CubicLadderFilter, SmallDcPassesWithTheFeedbackLoss) {
    CubicLadderFilter f;
    f.setCutoffAndResonance(1000.0f, 0.2f);
    // At 0.01 the cubic term is only about 0.01^3 / 6 = 1.7e-7, far inside the tolerance, so the
    // linear gain decides the result. The 20000 samples give the loop time to settle.
    std::vector<float> v(20000, 0.01f);
    f.process(v.data(), 20000);
    // Every stage has unity gain at DC; the global loop divides by 1 + feedback.
    const float expected = 0.01f / (1.0f + f.feedback);
    EXPECT_NEAR(v.back(), expected, 1e-5);
}

TEST(CubicLadderFilter, FirstSamplesFollowTheRecursion) {
    CubicLadderFilter f;
    float v[2] = {1.0f, 0.0f};
    f.process(v, 2);
    const float p = 0.186441f, k = -0.627118f;
    // With all states at zero, the first sample is just multiplied by p in each of the four
    // stages, about 0.001208 at the end; k and the feedback have nothing to act on yet.
    float y1 = p, y2 = y1 * p, y3 = y2 * p, y4 = y3 * p;
    y4 = y4 - 0.1666666f * y4 * y4 * y4;
    EXPECT_NEAR(v[0], y4, 1e-7);
    EXPECT_GT(v[1], v[0]);
    (void)k;
}

TEST(CubicLadderFilter, SanitizeAndSampleRateClearStates) {
    CubicLadderFilter f;
    // Covers the three kinds of value that are replaced by zero: NaN, infinity and a subnormal.
    // The ordinary 0.25 in y3 has to survive, so sanitize() must not simply clear everything.
    f.y1 = NAN;
    f.z2 = INFINITY;
    f.x0 = 1e-40f;
    f.y3 = 0.25f;
    f.sanitize();
    EXPECT_EQ(f.y1, 0.0f);
    EXPECT_EQ(f.z2, 0.0f);
    EXPECT_EQ(f.x0, 0.0f);
    EXPECT_EQ(f.y3, 0.25f);
    // A rate change clears the states but leaves the feedback gain as it was.
    const float feedback = f.feedback;
    f.setSampleRate(96000.0f);
    EXPECT_EQ(f.y3, 0.0f);
    EXPECT_EQ(f.feedback, feedback);
    f.setSampleRateOnly(48000.0f);
    EXPECT_EQ(f.sampleRate, 48000.0f);
}

TEST(ExtendedLadderFilter, SectionOutputIsThreeSamplesLate) {
    ExtendedLadderFilter f;
    f.setSampleRate(44100.0f);
    f.tune(1000.0f, 0.5f, 0.0f);
    std::vector<float> v(8, 0.0f);
    v[0] = 1.0f;
    f.processBlock(v.data(), 8);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 0.0f);
    // The first section value: x = 0.64, y = x a + x, passed on as y + previous s0.
    const float x = 0.8f * 0.8f;
    EXPECT_FLOAT_EQ(v[3], x * f.a + x);
    EXPECT_NE(v[4], 0.0f);
}

TEST(ExtendedLadderFilter, SampleRateWritesConstantsAndClearsStates) {
    ExtendedLadderFilter f;
    f.s0 = f.d1 = f.feedbackState = 1.0f;
    f.setSampleRate(48000.0f);
    EXPECT_EQ(f.sampleRate, 48000.0f);
    EXPECT_EQ(f.s0, 0.0f);
    EXPECT_EQ(f.d1, 0.0f);
    EXPECT_EQ(f.feedbackState, 0.0f);
    const float constants[6] = {4.9999995f, 0.5f, 0.4f, -0.4f, 1.0f, 0.6f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(f.constants[i], constants[i]);
}

TEST(ExtendedLadderFilter, TuneLimitsAndClips) {
    ExtendedLadderFilter f;
    f.setSampleRate(44100.0f);
    // e = (0.5 - 0.25 w) x 2 at most, so h = (1 + w) e passes 1 only for middle
    // widths (at w = 1 it reaches exactly 1 and is not limited).
    f.tune(20000.0f, 0.5f, 0.5f);
    // With w = 0.5, e is limited to (0.5 - 0.125) x 2 = 0.75, so h = 1.5 x 0.75 = 1.125 is cut to
    // 1. That is why a2 is the polynomial at exactly 1, while the compensation is 1 + w.
    EXPECT_EQ(f.clipped, 1);
    EXPECT_EQ(f.compensation, 1.5f);
    EXPECT_FLOAT_EQ(f.a2, static_cast<float>(ladderTuningPolynomial(1.0)));
    f.tune(20000.0f, 0.5f, 1.0f);
    EXPECT_EQ(f.clipped, 0);
    f.tune(1000.0f, 0.5f, 0.0f);
    EXPECT_EQ(f.clipped, 0);
    EXPECT_EQ(f.compensation, 1.0f);
    const double e = 2000.0 / 44100.0;
    EXPECT_FLOAT_EQ(f.a, static_cast<float>(ladderTuningPolynomial(e)));
    // Cutoffs below 70 Hz tune as 70 Hz, and a never falls below -0.9967.
    ExtendedLadderFilter low, at70;
    low.tune(10.0f, 0.5f, 0.0f);
    at70.tune(70.0f, 0.5f, 0.0f);
    EXPECT_EQ(low.a, at70.a);
    EXPECT_GE(low.a, -0.9967f);
    // At 192 kHz, 70 Hz gives e = 140 / 192000 = 0.00073, low enough for a to land on its floor.
    ExtendedLadderFilter tiny;
    tiny.setSampleRate(192000.0f);
    tiny.tune(70.0f, 0.0f, 0.0f);
    EXPECT_EQ(tiny.a, -0.9967f);
    // Feedback gain from the resonance table at (a + 1) x 99.
    const float m = (f.a + 1.0f) * 99.0f;
    // The floor on a keeps m at 0.0033 x 99 = 0.3267 or more, so the index cannot go negative. The
    // gain is interpolated between entries i and i + 1.
    const int i = static_cast<int>(m);
    const float t = ladderResonanceTable[i] + (ladderResonanceTable[i + 1] - ladderResonanceTable[i]) * (m - i);
    EXPECT_FLOAT_EQ(f.feedbackGain, (0.6f * 0.5f + 0.19999999f) * t);
}

TEST(ExtendedLadderFilter, AlternativeTuning) {
    ExtendedLadderFilter f;
    // Both fields start with values the tuning has to overwrite.
    f.mix = 0.5f;
    f.unity = 0.0f;
    f.tuneAlternative(1000.0f, 1.0f, 0.0f);
    EXPECT_EQ(f.mix, 0.0f);
    EXPECT_EQ(f.unity, 1.0f);
    const float e = 2000.0f / 44100.0f;
    EXPECT_FLOAT_EQ(f.compensation, 1.0f / 0.4f);
    (void)e;
}

TEST(ExtendedLadderFilter, BlockSanitisesItsStates) {
    ExtendedLadderFilter f;
    f.tune(1000.0f, 0.5f, 0.0f);
    // One bad state is enough to spoil the whole block. Afterwards all five states must be zero,
    // so that the next block starts afresh and gives finite output.
    f.s0 = NAN;
    float v[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    f.processBlock(v, 4);
    for (float state : {f.s0, f.d0, f.d1, f.d2, f.feedbackState})
        EXPECT_EQ(state, 0.0f);
    float w[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    f.processBlock(w, 4);
    EXPECT_TRUE(std::isfinite(w[3]));
}

TEST(ExtendedLadderFilter, FourStageFormsAgree) {
    ExtendedLadderFilter a, b;
    a.tune(2000.0f, 0.3f, 0.0f);
    b.tune(2000.0f, 0.3f, 0.0f);
    float block[16];
    for (int i = 0; i < 16; ++i)
        block[i] = std::sin(i * 0.3f);
    float single[16];
    // The per-sample form expects input already scaled by 0.25 and leaves out the compensation;
    // the block form does both itself. This loop must run first, because processFourStage()
    // overwrites the block.
    for (int i = 0; i < 16; ++i)
        a.processFourStageSample(block[i] * 0.25f, &single[i]);
    b.processFourStage(block, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(block[i], single[i] * b.compensation) << i;
}

} // namespace

// The cubic clipper of the last stage is held at its peak: loud input near the
// top of the range stays bounded instead of running away.
TEST(CubicLadderFilter, LoudInputStaysBounded) {
    for (float rate : {44100.0f, 48000.0f}) {
        for (float cutoff : {15000.0f, 20000.0f}) {
            CubicLadderFilter f;
            f.setSampleRate(rate);
            f.setCutoffAndResonance(cutoff, 0.85f);
            float x[1024];
            // 7919 shares no factor with 1000, so the first 1000 samples visit each level once in
            // scattered order: i = 0 gives -2, i = 1 gives 919 / 250 - 2 = 1.676.
            for (int i = 0; i < 1024; ++i)
                x[i] = (i * 7919 % 1000) / 250.0f - 2.0f;   // -2 .. 2
            f.process(x, 1024);
            // y - y^3 / 6 peaks at y = sqrt(2) with 0.9428, just under this bound. Past that point
            // the curve turns down and then grows without limit in the other direction.
            for (float v : x)
                ASSERT_LE(std::fabs(v), 0.9429f) << rate << " " << cutoff;
        }
    }
}

// The pair runs its two ladders sample by sample; that equals the two block
// passes in turn, and the two-channel pass equals each channel's own.
TEST(CubicLadderPair, InterleavedRunsMatchBlockPasses) {
    CubicLadderPair pairs[2], single[2];
    CubicLadderFilter first[2], second[2];
    std::vector<float> x[2], y[2], z[2];
    for (int c = 0; c < 2; ++c) {
        for (CubicLadderPair* p : {&pairs[c], &single[c]}) {
            // The channels differ in cutoff and in input frequency, so mixing them up would change
            // the result.
            p->cutoff = c == 0 ? 700.0f : 5000.0f;
            p->resonance = 0.7f;
            p->spread = 0.2f;
            p->retune();
        }
        // The reference ladders are copied after retune(), to get the tuning, and before any
        // processing, to get untouched states.
        first[c] = pairs[c].first;
        second[c] = pairs[c].second;
        x[c].resize(500);
        for (int i = 0; i < 500; ++i)
            x[c][i] = 1.5f * std::sin(0.07f * (c + 1) * i);
        y[c] = z[c] = x[c];
    }
    CubicLadderPair::processPair(pairs[0], pairs[1], x[0].data(), x[1].data(), 500);
    for (int c = 0; c < 2; ++c) {
        single[c].process(y[c].data(), 500);
        first[c].process(z[c].data(), 500);
        second[c].process(z[c].data(), 500);
        // The gain is applied once, after both ladders; applied between them it would change what
        // the second one's cubic sees.
        for (float& v : z[c])
            v *= single[c].gain;
        EXPECT_EQ(x[c], y[c]) << c;
        EXPECT_EQ(y[c], z[c]) << c;
        EXPECT_EQ(pairs[c].second.y4, second[c].y4);
    }
}
