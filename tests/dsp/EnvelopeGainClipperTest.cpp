/*
 * Drives a feedback compressor followed by a clipping shaper. A sample is scaled by the input gain
 * and the argument of process, multiplied by exp(-12 * envelope^3), then by the output gain, and
 * shaped. The envelope is fed from the signal after the gain reduction but before the output gain,
 * so it settles against its own effect. Blocks are processed in place and the envelope carries
 * over between them.
 */
#include "EnvelopeGainClipper.h"
#include "SignalBlock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs `seconds` of a constant input through the clipper at 44100 Hz.
void runConstant(EnvelopeGainClipper& c, float value, float seconds)
{
    SignalBlock b;
    // Truncates to whole blocks: 3 s gives 4134. The block is refilled on each pass because
    // process overwrites it.
    const int blocks = static_cast<int>(seconds * 44100.0f / 32.0f);
    for (int k = 0; k < blocks; ++k) {
        for (int i = 0; i < 32; ++i)
            b.data[i] = value;
        c.process(b.data, 1.0f);
    }
}

} // namespace

TEST(EnvelopeGainClipper, ConstructionSetsCoefficientsAndCurve)
{
    EnvelopeGainClipper c;
    EXPECT_FLOAT_EQ(c.sampleRate, 44100.0f);
    EXPECT_NEAR(c.attackCoeff, 3.4802483e-4f, 1e-10f);
    EXPECT_NEAR(c.releaseCoeff, 0.99850929f, 1e-7f);
    EXPECT_EQ(c.shaper.type, 1);
    EXPECT_FLOAT_EQ(c.shaper.upperLimit, 1.4f);
    EXPECT_FLOAT_EQ(c.shaper.lowerLimit, -1.4f);
    EXPECT_FLOAT_EQ(c.shaper.upperStart, 0.7f);
    EXPECT_FLOAT_EQ(c.shaper.lowerStart, -0.7f);
}

TEST(EnvelopeGainClipper, FirstSampleAfterResetPassesAtUnityGain)
{
    EnvelopeGainClipper c;
    c.inputGain = 2.0f;
    c.outputGain = 0.5f;
    c.reset();
    SignalBlock b;
    b.data[0] = 0.3f;
    // The envelope is still 0, so the gain is exp(0) = 1 and the output is 0.3 * 2 * 1.5 * 0.5 =
    // 0.45. The detector sees 0.9, without the output gain, and the 31 silent samples then release
    // it.
    c.process(b.data, 1.5f);
    EXPECT_NEAR(b.data[0], 0.45f, 1e-7f);
    EXPECT_NEAR(c.envelope, 0.9f * c.attackCoeff * std::pow(c.releaseCoeff, 31.0f), 1e-9f);
}

TEST(EnvelopeGainClipper, SteadyStatesFollowTheOwnOutput)
{
    // The expected envelopes solve e = input * exp(-12 * e^3). For input 1.0, e = 0.4175 gives
    // exp(-0.873) = 0.4176.
    struct Case { float input, envelope; } cases[] = {{0.5f, 0.328f}, {1.0f, 0.4175f}, {2.0f, 0.4895f}, {10.0f, 0.615f}};
    for (const Case& k : cases) {
        EnvelopeGainClipper c;
        c.reset();
        runConstant(c, k.input, 3.0f);
        EXPECT_NEAR(c.envelope, k.envelope, 0.003f) << k.input;
    }
    // Within half a second at 1.0, and it stays there.
    EnvelopeGainClipper c;
    c.reset();
    runConstant(c, 1.0f, 0.5f);
    EXPECT_NEAR(c.envelope, 0.4175f, 0.01f);
    runConstant(c, 1.0f, 1.0f);
    EXPECT_NEAR(c.envelope, 0.4175f, 0.003f);
}

TEST(EnvelopeGainClipper, SilenceReleasesAndSnapsToZero)
{
    EnvelopeGainClipper c;
    c.envelope = 0.2f;
    SignalBlock silent;
    c.process(silent.data, 1.0f);
    EXPECT_NEAR(c.envelope, 0.2f * std::pow(c.releaseCoeff, 32.0f), 1e-6f);
    // Release alone would leave 0.0000104 * 0.9534, about 9.9e-6, so an exact zero can come just
    // from the snap.
    c.envelope = 0.0000104f;
    c.process(silent.data, 1.0f);
    EXPECT_EQ(c.envelope, 0.0f);
    // d = 0 counts as rising: e + 0 * attackCoeff keeps the envelope where it
    // is for that sample instead of releasing it.
    c.inputGain = 1.0f;
    c.outputGain = 1.0f;
    const float e = 0.25f;
    const float g = std::exp(-12.0f * e * e * e);
    float x = e / g;
    // Steps x one float at a time until g * x equals e exactly, since a tiny difference would test
    // the rising or falling case instead. Releasing on that sample too would give 0.23835 rather
    // than 0.23870.
    for (int tries = 0; tries < 64 && g * x != e; ++tries)
        x = std::nextafter(x, g * x < e ? 1.0f : 0.0f);
    ASSERT_EQ(g * x, e);
    EnvelopeGainClipper probe = c;
    probe.envelope = e;
    float one[32] = {x};
    probe.process(one, 1.0f);
    EXPECT_NEAR(probe.envelope, e * std::pow(c.releaseCoeff, 31.0f), 1e-6f);
}

TEST(EnvelopeGainClipper, ShaperLimitsAndClipLevel)
{
    EnvelopeGainClipper c;
    c.inputGain = 1.0f;
    c.outputGain = 10.0f;
    c.reset();
    SignalBlock b;
    b.data[0] = 0.5f;  // 5.0 after the output gain: clipped at 1.4
    b.data[1] = -0.05f; // -0.5 passes
    c.process(b.data, 1.0f);
    EXPECT_FLOAT_EQ(b.data[0], 1.4f);
    EXPECT_NEAR(b.data[1], -0.5f * std::exp(-12.0f * std::pow(c.attackCoeff * 0.5f, 3.0f)), 1e-6f);

    c.setClipLevel(1.0f);
    EXPECT_FLOAT_EQ(c.shaper.upperStart, 0.5f);
    EXPECT_FLOAT_EQ(c.shaper.upperEnd, 1.5f);
    // A rate change puts the clip level back to 1.4, so a custom level has to be set after it.
    c.setSampleRate(48000.0f);
    EXPECT_FLOAT_EQ(c.shaper.upperLimit, 1.4f);
    EXPECT_FLOAT_EQ(c.shaper.upperStart, 0.7f);
    EXPECT_NEAR(c.attackCoeff, 1.0 - std::pow(10.0, -2.0 / (0.3 * 48000.0)), 1e-9);
    EXPECT_NEAR(c.releaseCoeff, std::pow(10.0f, -2.0f / (48000.0f * 0.07f)), 1e-7f);

    c.setAttackTime(0.1f);
    EXPECT_NEAR(c.attackCoeff, 1.0 - std::pow(10.0, -2.0 / 4800.0), 1e-9);
    c.setReleaseTime(0.2f);
    EXPECT_NEAR(std::pow(c.releaseCoeff, 9600.0f), 0.01f, 1e-4f);
    c.setReleaseTimeConstant(0.2f);
    EXPECT_NEAR(std::pow(c.releaseCoeff, 9600.0f), 1.0f / 2.718f, 1e-3f);
}
