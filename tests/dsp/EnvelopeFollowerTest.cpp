/*
 * Exercises two level trackers on 32-sample blocks: EnvelopeFollower, which follows the level per
 * sample and smooths it once per block, and LevelDetector, which can step by sample or by block.
 * The tests set public coefficients and state directly, run a block, then compare with the formula
 * written beside the check. Blocks that are not filled stand for silence, so the results depend on
 * SignalBlock starting at zero.
 */
#include "EnvelopeFollower.h"
#include "LevelDetector.h"
#include "SignalBlock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void fillConstant(float* x, float v)
{
    for (int i = 0; i < 32; ++i)
        x[i] = v;
}

} // namespace

TEST(EnvelopeFollower, InitSetsTheDocumentedConstants)
{
    // The constants fit together: 1378.125 is 44100 / 32, the block rate, and (smoothB0 +
    // smoothB1) / (1 - smoothA1) is 1, so the smoother passes a steady level unchanged.
    EnvelopeFollower f;
    f.init();
    EXPECT_FLOAT_EQ(f.sampleRate, 44100.0f);
    EXPECT_FLOAT_EQ(f.attackCoef, 0.000985503197f);
    EXPECT_FLOAT_EQ(f.smoothB0, 0.0381336324f);
    EXPECT_FLOAT_EQ(f.smoothB1, 0.0381336324f);
    EXPECT_FLOAT_EQ(f.smoothA1, 0.923732758f);
    EXPECT_FLOAT_EQ(f.releaseCoef, 3.38554382e-05f);
    EXPECT_FLOAT_EQ(f.blockRate, 1378.125f);
    EXPECT_FLOAT_EQ(f.output, 1e-6f);
    EXPECT_FLOAT_EQ(f.ceiling, 2.0f);
    EXPECT_FLOAT_EQ(f.inputGain[0], 4.05f);
    EXPECT_FLOAT_EQ(f.inputGain[1], 5.2f);
    EXPECT_EQ(f.mode, 0);
}

TEST(EnvelopeFollower, RecomputingAt44100GivesTheInitConstants)
{
    // The bracketed constants are what the formulas give at 44100 Hz.
    EnvelopeFollower f;
    // The detour over 48000 Hz is needed: a new follower already sits at 44100 Hz, so that call
    // alone would be ignored and nothing recomputed.
    f.setSampleRate(48000.0f);
    f.setSampleRate(44100.0f);
    EXPECT_FLOAT_EQ(f.attackCoef, 0.000985503197f);
    EXPECT_FLOAT_EQ(f.releaseCoef, 3.38554382e-05f);
    EXPECT_FLOAT_EQ(f.smoothB0, 0.0381336324f);
    EXPECT_FLOAT_EQ(f.smoothA1, 0.923732758f);
    f.setMode(0);
    EXPECT_FLOAT_EQ(f.smoothA1, 0.923732758f);
}

TEST(EnvelopeFollower, RateChangesOfOneHertzOrLessAreIgnored)
{
    EnvelopeFollower f;
    f.attackCoef = 0.5f; // a marker that a recomputation would overwrite
    f.setSampleRate(44100.5f);
    f.setSampleRate(44101.0f);
    EXPECT_FLOAT_EQ(f.sampleRate, 44100.0f);
    EXPECT_FLOAT_EQ(f.attackCoef, 0.5f);
    f.setSampleRate(48000.0f);
    EXPECT_FLOAT_EQ(f.sampleRate, 48000.0f);
    EXPECT_FLOAT_EQ(f.blockRate, 1500.0f);
    EXPECT_NEAR(f.attackCoef, 1.0f - std::pow(2.7185f, -1.0f / (0.023f * 48000.0f)), 1e-9f);
    EXPECT_LT(f.attackCoef, 0.000985503197f);
}

TEST(EnvelopeFollower, FastModeUsesItsOwnTimes)
{
    EnvelopeFollower f;
    f.setMode(1);
    EXPECT_EQ(f.mode, 1);
    EXPECT_FLOAT_EQ(f.attackTime, 0.0014f);
    EXPECT_FLOAT_EQ(f.releaseTime, 0.67f);
    // One-pole bilinear form at the block rate: k is 2756.25, so smoothB0 is 1795.2 / 4551.4 =
    // 0.394 and smoothA1 is 961.1 / 4551.4 = 0.211.
    const double w = 1795.1959228515625, k = 2.0 * 1378.125;
    EXPECT_FLOAT_EQ(f.smoothB0, static_cast<float>(w / (k + w)));
    EXPECT_FLOAT_EQ(f.smoothA1, static_cast<float>((k - w) / (k + w)));
    EXPECT_NEAR(f.attackCoef, 1.0f - std::pow(2.7185f, -1.0f / (0.0014f * 44100.0f)), 1e-9f);
}

TEST(EnvelopeFollower, ThresholdAndCeiling)
{
    EnvelopeFollower f;
    f.setThresholdDb(-14.0f);
    EXPECT_FLOAT_EQ(f.inputGain[0], 4.05f);
    // A threshold 20 dB lower raises the first input gain tenfold and leaves the second alone.
    f.setThresholdDb(-34.0f);
    EXPECT_NEAR(f.inputGain[0], 40.5f, 1e-4f);
    EXPECT_FLOAT_EQ(f.inputGain[1], 5.2f);
    f.setCeilingDb(6.0f);
    EXPECT_NEAR(f.ceiling, 1.9952623f, 1e-6f);
}

TEST(EnvelopeFollower, SilenceAfterResetHoldsTheFloor)
{
    EnvelopeFollower f;
    f.reset();
    SignalBlock b;
    f.processBlock(b.data);
    EXPECT_FLOAT_EQ(f.level, 1e-6f);
    EXPECT_GT(f.output, 0.0f);
}

TEST(EnvelopeFollower, FullScaleNeverExceedsTheCeiling)
{
    EnvelopeFollower f;
    f.reset();
    SignalBlock b;
    // The scaled input is 1.0 * 4.05, well above the ceiling of 2, so the ceiling is what stops
    // the level. The output trails it through the smoother and gets a wider tolerance.
    fillConstant(b.data, 1.0f);
    float previous = 0.0f;
    for (int block = 0; block < 2000; ++block) {
        f.processBlock(b.data);
        EXPECT_LE(f.level, 2.0f);
        EXPECT_GE(f.level, previous);
        previous = f.level;
    }
    EXPECT_FLOAT_EQ(f.level, 2.0f);
    EXPECT_NEAR(f.output, 2.0f, 1e-3f);
}

TEST(EnvelopeFollower, AttackFollowsTheRecurrence)
{
    EnvelopeFollower f;
    f.reset();
    SignalBlock b;
    fillConstant(b.data, 0.1f);
    f.processBlock(b.data);
    // Rebuilds the attack from zero: 32 samples give about 0.405 * (1 - 0.999014^32) = 0.0126. The
    // smoother has no history yet, so the output is just smoothB0 times that, about 0.00048.
    float level = 0.0f;
    const float v = 0.1f * 4.05f;
    for (int i = 0; i < 32; ++i)
        level += (v - level) * f.attackCoef;
    EXPECT_NEAR(f.level, level, 1e-9f);
    EXPECT_NEAR(f.output, f.smoothB0 * level, 1e-9f);
}

TEST(EnvelopeFollower, StereoBlockUsesTheMeanMagnitude)
{
    EnvelopeFollower mono, stereo;
    SignalBlock m;
    StereoSignalBlock s;
    // The magnitudes average to (0.5 + 0.1) / 2 = 0.3, the mono value; a signed mean would give
    // 0.2.
    fillConstant(m.data, 0.3f);
    fillConstant(s.left.data, 0.5f);
    fillConstant(s.right.data, -0.1f);
    mono.processBlock(m.data);
    stereo.processStereoBlock(s);
    EXPECT_FLOAT_EQ(mono.level, stereo.level);
}

TEST(EnvelopeFollower, DecayFormsRelease)
{
    EnvelopeFollower f;
    f.level = 1.0f;
    f.decayBlock();
    EXPECT_NEAR(f.level, std::pow(1.0f - f.releaseCoef, 32.0f), 1e-6f);
    EXPECT_NEAR(f.output, f.smoothB0 * f.level, 1e-7f);

    f.level = 1.0f;
    // 670 ms is one release time constant, hence exp(-1). Unlike decayBlock, this call writes
    // level, smoothed and output alike, so no smoother lag remains. A huge time ends on the 1e-6
    // floor, not at zero.
    f.decay(670.0f);
    EXPECT_NEAR(f.level, std::exp(-1.0f), 1e-6f);
    EXPECT_FLOAT_EQ(f.output, f.level);
    EXPECT_FLOAT_EQ(f.smoothed, f.level);
    f.decay(1e6f);
    EXPECT_FLOAT_EQ(f.level, 1e-6f);

    // A silent block releases like decayBlock does.
    EnvelopeFollower a, b;
    a.level = b.level = 0.5f;
    SignalBlock silent;
    a.processBlock(silent.data);
    b.decayBlock();
    EXPECT_NEAR(a.level, b.level, 1e-6f);
}

TEST(LevelDetector, DefaultsMatchTheFormulas)
{
    LevelDetector d;
    LevelDetector r;
    r.setSampleRate(1, 44100.0f);
    EXPECT_NEAR(r.attackCoef, d.attackCoef, 1e-7f);
    EXPECT_NEAR(r.attackCoefBlock, d.attackCoefBlock, 1e-6f);
    EXPECT_NEAR(r.smoothB0, d.smoothB0, 1e-7f);
    EXPECT_NEAR(r.smoothA1, d.smoothA1, 1e-6f);
    EXPECT_NEAR(r.blockB0, d.blockB0, 1e-6f);
    EXPECT_NEAR(r.blockA1, d.blockA1, 1e-6f);
    EXPECT_NEAR(r.releaseCoef, d.releaseCoef, 1e-8f);
    EXPECT_NEAR(r.releaseCoefBlock, d.releaseCoefBlock, 1e-7f);
}

TEST(LevelDetector, ZeroAttackIsInstant)
{
    LevelDetector d;
    d.setAttackTime(0.0f);
    EXPECT_FLOAT_EQ(d.attackCoef, 1.0f);
    EXPECT_FLOAT_EQ(d.blockB0, 1.0f);
    EXPECT_FLOAT_EQ(d.blockA1, 0.0f);
    StereoSignalBlock in;
    SignalBlock out;
    // The detector works on magnitudes, and a coefficient of 1 lands on the peak within the same
    // sample. No hold is set yet, so the release begins at sample 6.
    in.left.data[5] = -0.8f;
    d.processSamples(out, in);
    EXPECT_FLOAT_EQ(out.data[4], 0.0f);
    EXPECT_FLOAT_EQ(out.data[5], 0.8f);
    EXPECT_LT(out.data[6], 0.8f);
    d.setHoldTime(0.5f);
    EXPECT_EQ(d.holdSamples, 22050);
}

TEST(LevelDetector, BlockStepOnThePeak)
{
    LevelDetector d;
    StereoSignalBlock in;
    in.left.data[3] = 0.5f;
    in.right.data[7] = -1.0f;
    d.processBlock(in);
    EXPECT_NEAR(d.level, 0.5f * d.attackCoefBlock, 1e-7f);
    // Without this reset the second step would start from the first one's level. Mode 2 averages
    // the channel peaks, (0.5 + 1.0) / 2 = 0.75, although they fall on different samples.
    d.reset();
    d.mode = 2;
    d.processBlock(in);
    EXPECT_NEAR(d.level, 0.75f * d.attackCoefBlock, 1e-7f);
    EXPECT_NEAR(d.blockSmoothed, d.blockB0 * d.level, 1e-7f);
}
