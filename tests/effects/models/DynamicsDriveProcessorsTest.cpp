// The low-pass gate, the drive, the two compressor models and the vocal
// compressor: their laws, their edge cases and their life cycle.
#include "CompressorModels.h"
#include "DriveProcessor.h"
#include "LowpassGateProcessor.h"
#include "ModelProcessors.h"
#include "ProcessorDrive.h"
#include "ProcessorFactory.h"
#include "VocalCompressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Checks the dynamics and drive processors against numbers worked out from their formulas. A
// typical test builds a processor, sets controls by index (setValue takes the control's own units,
// setNormalized takes 0 to 1), pushes signal through it with a ProcessorDrive in 32-sample blocks,
// and then reads the output or the inner state. Where a test never calls setup, the expected times
// are those for 44100 Hz, so it relies on processors starting at that rate. Gliding values and
// filters need time, so many checks compare only the later part of the output or read a glide's
// target instead of its current value.
constexpr float kFs = 44100.0f;

// The phase is computed afresh from the index in double precision, so no error builds up over long
// signals; only the finished sample is rounded to float.
std::vector<float> sine(size_t n, float freq, float amplitude, float rate = kFs)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * freq * static_cast<double>(i) / rate));
    return v;
}

// Largest magnitude from index `from` onward; callers use `from` to skip the settling time. A
// start past the end gives 0, which would satisfy an upper bound without testing anything.
float peakOf(const std::vector<float>& v, size_t from = 0)
{
    float p = 0.0f;
    for (size_t i = from; i < v.size(); ++i)
        p = std::max(p, std::fabs(v[i]));
    return p;
}

// Amplitude ratio to decibels: 0.1 gives -20. A ratio of 0 gives minus infinity, so pass only
// positive gains.
float db(float g) { return 20.0f * std::log10(g); }

} // namespace

// --- the low-pass gate ---------------------------------------------------------------

TEST(LowpassGate, AmountSetsTheThresholdFromMinus85ToMinus5Decibels)
{
    LowpassGateProcessor gate;
    // The starting threshold of 0.1 is -20 dB, which corresponds to an amount of 0.8125 on the
    // scale below.
    EXPECT_FLOAT_EQ(gate.threshold(), 0.1f);
    // The decibels run in a straight line, -85 + 80 x amount: 0.25 gives -85 + 20 = -65.
    const struct {
        float norm;
        float dB;
    } cases[] = {{0.0f, -85.0f}, {1.0f, -5.0f}, {0.5f, -45.0f}, {0.25f, -65.0f}};
    for (const auto& c : cases) {
        gate.setNormalized(0, 0, c.norm);
        EXPECT_NEAR(db(gate.threshold()), c.dB, 1e-4f) << c.norm;
    }
    ProcessorInfo info;
    ASSERT_EQ(gate.describe(info), 1);
    EXPECT_EQ(info.paramCount, 1);
    EXPECT_EQ(info.latency, 0);
    EXPECT_STREQ(info.params[0].name, "Amount");
}

TEST(LowpassGate, DetectorTimesFollowTheRate)
{
    LowpassGateProcessor gate;
    // Attack is the share of the remaining distance covered per sample, release the share kept per
    // sample. Attack is 1 - 10^(-1/2205), a fall to one tenth in 50 ms; release is 10^(-1/4410),
    // the same fall in 100 ms.
    EXPECT_NEAR(gate.attack(), 0.0010437f, 1e-7f);
    EXPECT_NEAR(gate.release(), 0.99947798f, 1e-7f);
    // At 96 kHz the same 50 ms and 100 ms are 4800 and 9600 samples, so setup has to recompute
    // both coefficients.
    gate.setup(2, 2, 96000.0f);
    EXPECT_NEAR(gate.attack(), 1.0 - std::pow(10.0, -1.0 / 4800.0), 1e-7);
    EXPECT_NEAR(gate.release(), std::pow(10.0, -1.0 / 9600.0), 1e-7);
}

TEST(LowpassGate, SteadyLoudInputPassesUnchangedOnceSettled)
{
    LowpassGateProcessor gate;
    const std::vector<float> x = sine(44100, 1000.0f, 0.5f);
    std::vector<float> l, r;
    ProcessorDrive drive;
    drive.run(gate, x, x, l, r);
    EXPECT_NEAR(gate.control(), 1.0f, 1e-5f);
    float worst = 0.0f;
    // The first half second is skipped because the control is still opening there and the output
    // differs from the input.
    for (size_t i = 22050; i < l.size(); ++i)
        worst = std::max({worst, std::fabs(l[i] - x[i]), std::fabs(r[i] - x[i])});
    EXPECT_LT(worst, 1e-5f);
}

TEST(LowpassGate, SilenceGivesSilenceAndQuietInputKeepsOnlyItsLows)
{
    LowpassGateProcessor gate;
    ProcessorDrive drive;
    std::vector<float> l, r;
    drive.run(gate, std::vector<float>(8192, 0.0f), std::vector<float>(8192, 0.0f), l, r);
    // Exact zero is required, not merely a small value: silence must leave no residue in the
    // filters or the envelope.
    EXPECT_EQ(peakOf(l), 0.0f);
    EXPECT_EQ(peakOf(r), 0.0f);
    EXPECT_EQ(gate.envelope(), 0.0f);
    // A 2 kHz tone 40 dB below the threshold: the control stays near 0 and
    // the 40 Hz low-pass leaves about 40/2000 of it.
    const std::vector<float> quiet = sine(44100, 2000.0f, 0.001f);
    // The same gate runs on, which is sound because the silence above left its envelope at 0. The
    // tone is at -60 dB against a threshold of -20 dB.
    drive.run(gate, quiet, quiet, l, r);
    EXPECT_LT(gate.control(), 0.01f);
    // The bound of 0.04 is twice the 0.02 expected from 40/2000.
    EXPECT_LT(peakOf(l, 22050), 0.001f * 0.04f);
}

TEST(LowpassGate, WithOneInputOnlyChannelZeroIsProcessed)
{
    LowpassGateProcessor gate;
    gate.setup(1, 2, kFs);
    gate.reset();
    // The second output is filled with 7 beforehand, a value the gate would not produce from these
    // inputs, so a single write to that channel shows up.
    ProcessorDrive drive;
    for (int i = 0; i < 32; ++i)
        drive.out[1].data[i] = 7.0f;
    drive.block(gate, 0.5f, 0.25f);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(drive.out[1].data[i], 7.0f);
    EXPECT_NE(drive.out[0].data[31], 0.0f);
}

// --- the drive ------------------------------------------------------------------------

TEST(Drive, ReportsLatencyFourAndTheDryPathArrivesFourSamplesLate)
{
    DriveProcessor d;
    ProcessorInfo info;
    ASSERT_EQ(d.describe(info), 1);
    EXPECT_EQ(info.latency, 4);
    EXPECT_EQ(info.paramCount, 11);
    d.setValue(7, 0, 0.0f); // Parallel 0: the clean upsampled-decimated path
    d.reset();
    // Noise resembles itself only at zero shift, so its correlation with the delayed output has
    // one clear peak, at the latency. A sine would give several.
    const std::vector<float> x = noise(8192, 0.5f, 3);
    std::vector<float> l, r;
    ProcessorDrive drive;
    drive.run(d, x, x, l, r);
    int best = -1;
    double bestValue = -1.0;
    for (int lag = 0; lag < 16; ++lag) {
        double c = 0.0;
        // The limit keeps l[i + lag] in range: the largest i is 8175, and with lag 15 that reads
        // index 8190 of 8192. Starting at 64 leaves out the filters' start.
        for (size_t i = 64; i + 16 < x.size(); ++i)
            c += static_cast<double>(l[i + static_cast<size_t>(lag)]) * x[i];
        if (c > bestValue) {
            bestValue = c;
            best = lag;
        }
    }
    EXPECT_EQ(best, 4);
}

TEST(Drive, BiasAtTheTopUsesEntriesNineAndTen)
{
    int i;
    float r;
    // Full bias maps to position 9.9 and not 10, so the upper neighbour used for interpolation is
    // entry 10. An index of 10 would make the code read entry 11.
    DriveProcessor::biasStep(1.0f, i, r);
    EXPECT_EQ(i, 9);
    EXPECT_NEAR(r, 0.9f, 1e-5f);
    DriveProcessor::biasStep(0.0f, i, r);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(r, 0.0f);
    DriveProcessor d;
    for (int type = 0; type < DriveProcessor::kTypes; ++type) {
        d.setValue(2, 0, static_cast<float>(type));
        d.setNormalized(3, 0, 1.0f);
        const float expected =
            DriveProcessor::kLevelTable[type][9] * 0.1f + DriveProcessor::kLevelTable[type][10] * 0.9f;
        // The tolerance scales with the expected level, so types with large and small levels are
        // held to the same relative accuracy.
        EXPECT_NEAR(d.base().target, expected, 1e-4f * expected) << type;
    }
}

TEST(Drive, TypeSettingsFollowTheBias)
{
    DriveProcessor d;
    d.setValue(2, 0, 2.0f);
    d.setNormalized(3, 0, 0.5f);
    // With type 2 and bias 0.5 the three lines give 0.45 for the bias, 0.05 for the sag and 0.56
    // for the fold.
    EXPECT_FLOAT_EQ(d.bias().target, 0.6f * 0.5f + 0.15f);
    EXPECT_FLOAT_EQ(d.sagAmount(), 0.1f * 0.5f);
    EXPECT_FLOAT_EQ(d.foldAmount(), 1.1f * 0.5f + 0.01f);
    EXPECT_FLOAT_EQ(d.makeup(), 5.841f);
    EXPECT_FLOAT_EQ(d.upperKnee(), 0.3f);
    EXPECT_FLOAT_EQ(d.lowerKnee(), -0.3f);
    // Drive gain: 10^(dB/20) x 8.8 x h x G1[c][0] x 0.22387213 x 0.4 with
    // h = (g1 / G1[c][0])^0.7 at n = 4.95.
    d.setValue(0, 0, 6.0f);
    // A bias of 0.5 lies at 0.5 x 9.9 = 4.95, so entry 4 weighs 0.05 and entry 5 weighs 0.95.
    const float g1 = DriveProcessor::kGainTable[2][4] * 0.05f + DriveProcessor::kGainTable[2][5] * 0.95f;
    const float h = std::pow(g1 / 3.612f, 0.7f);
    EXPECT_NEAR(d.drive().target, std::pow(10.0f, 0.3f) * 8.8f * h * 3.612f * 0.22387213f * 0.4f, 1e-4f);
    // Setting control 1 replaces the factor 8.8 with 160 and leaves the rest alone. The gain grows
    // about 18 times, and the tolerance is widened by about as much.
    d.setValue(1, 0, 1.0f);
    EXPECT_NEAR(d.drive().target, std::pow(10.0f, 0.3f) * 160.0f * h * 3.612f * 0.22387213f * 0.4f, 2e-3f);
}

TEST(Drive, ClipperHasSineKneesAndFlatLimits)
{
    const float t = 0.225f, u = -0.125f;
    // A knee follows t + w x sin((x - t) / w) with w = 0.5 - t. Its slope is 1 at t, matching the
    // straight part, and 0 when the angle reaches pi/2. The limit is therefore met at t + w x
    // pi/2, here about 0.657; the lower knee ends at about -0.714.
    const float upperEnd = t + (0.5f - t) * 1.5707964f;
    const float lowerEnd = u + (-0.5f - u) * 1.5707964f;
    const struct {
        float x, y;
    } cases[] = {
        {0.0f, 0.0f},
        {0.2f, 0.2f},
        {-0.1f, -0.1f},
        {0.3f, t + 0.275f * std::sin(0.075f / 0.275f)},
        {-0.3f, u - 0.375f * std::sin(0.175f / 0.375f)},
        {upperEnd, 0.5f},
        {5.0f, 0.5f},
        {lowerEnd, -0.5f},
        {-5.0f, -0.5f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(DriveProcessor::clip(c.x, t, u), c.y, 1e-6f) << c.x;
    // The knees meet their limits smoothly.
    EXPECT_NEAR(DriveProcessor::clip(upperEnd - 1e-3f, t, u), 0.5f, 1e-5f);
    // Stepping 0.001 inside the limit moves the result by only about 0.000001, since the curve is
    // nearly level there. A corner with a noticeable slope would exceed the tolerance.
    EXPECT_NEAR(DriveProcessor::clip(lowerEnd + 1e-3f, t, u), -0.5f, 1e-5f);
}

TEST(Drive, LowpassAtOrAboveNinetyNinePercentIsFlat)
{
    DriveProcessor d;
    for (float v : {0.99f, 1.0f}) {
        // The coefficients are compared exactly: b0 = 1 and all others 0 pass samples through
        // unaltered, which a filter with a very small cut would not do.
        d.setNormalized(4, 0, v);
        const Biquad& s = d.channel(0).lowpassSection;
        EXPECT_EQ(s.b0, 1.0f) << v;
        EXPECT_EQ(s.b1, 0.0f);
        EXPECT_EQ(s.b2, 0.0f);
        EXPECT_EQ(s.a1, 0.0f);
        EXPECT_EQ(s.a2, 0.0f);
    }
    // Below it, a cut of (1 - v) x 15 dB at the frequency v gives on the range.
    d.setNormalized(4, 0, 0.5f);
    // The frequency moves geometrically from 6500 to 20000 Hz, so the middle setting is their
    // geometric mean, about 11402 Hz.
    const float hz = 6500.0f * std::pow(20000.0f / 6500.0f, 0.5f);
    EXPECT_NEAR(db(d.channel(1).lowpassSection.magnitudeAt(hz)), -7.5f, 0.05f);
}

TEST(Drive, HighpassJumpFromZeroToOneTakesOneThousandBlocks)
{
    DriveProcessor d;
    d.setNormalized(10, 0, 1.0f);
    ProcessorDrive drive;
    int blocks = 0;
    // The limit of 5000 blocks ends the loop if the glide never finishes; the block count check
    // below then fails instead of the test hanging.
    while (d.highpassGlide().active && blocks < 5000) {
        drive.block(d, 0.0f, 0.0f);
        ++blocks;
    }
    // 0.001 per block: 1000 steps, the last landing on the target (single
    // precision sums of 0.001 fall short of 1 by a rounding, which one more
    // block snaps).
    EXPECT_NEAR(blocks, 1000, 1);
    // The glide has to end exactly on its target, because the accumulated steps alone would leave
    // it slightly off.
    EXPECT_EQ(d.highpassGlide().current, 1.0f);
    DriveProcessor e;
    e.setNormalized(10, 0, 1.0f);
    // One block short of 1000 the glide must still be running at 0.999, which rules out a jump
    // near the end.
    for (int k = 0; k < 999; ++k)
        drive.block(e, 0.0f, 0.0f);
    EXPECT_TRUE(e.highpassGlide().active);
    EXPECT_NEAR(e.highpassGlide().current, 0.999f, 1e-4f);
    // At the top: a 4000 Hz high-pass with its numerator raised by 9 dB.
    EXPECT_NEAR(db(d.channel(0).highpassSection.magnitudeAt(40000.0f)), 9.0f, 0.1f);
}

TEST(Drive, TypeBeforeTheFirstBlockAppliesAtOnceLaterOnesFade)
{
    DriveProcessor d;
    d.setValue(2, 0, 3.0f);
    // Fade state 0 is idle, 1 is fading out and 2 is fading in. No block has run yet, so the type
    // changes without a fade.
    EXPECT_EQ(d.distortionType(), 3);
    EXPECT_EQ(d.fadeState(), 0);
    ProcessorDrive drive;
    drive.block(d, 0.1f, 0.1f);
    d.setValue(2, 0, 5.0f);
    // The old type stays in force during the fade-out; the new one takes over only when state 1
    // ends.
    EXPECT_EQ(d.distortionType(), 3);
    EXPECT_EQ(d.fadeState(), 1);
    // Out over 20 ms: 32 / (0.02 x 44100) per block.
    int out = 0;
    while (d.fadeState() == 1) {
        drive.block(d, 0.1f, 0.1f);
        ++out;
    }
    // 0.02 x 44100 / 32 is 27.6 blocks, and the fade can end only at a block boundary, so 28.
    EXPECT_EQ(out, static_cast<int>(std::ceil(0.02 * 44100.0 / 32.0)));
    EXPECT_EQ(d.distortionType(), 5);
    int in = 0;
    while (d.fadeState() == 2) {
        drive.block(d, 0.1f, 0.1f);
        ++in;
    }
    // The fade-in is longer, 0.3 s or about 413 blocks. One block of tolerance covers rounding in
    // the summed steps.
    EXPECT_NEAR(in, 0.3 * 44100.0 / 32.0, 1.0);
    EXPECT_EQ(d.fadeGain(), 1.0f);
    // After a reset the next type applies at once again.
    d.reset();
    d.setValue(2, 0, 8.0f);
    EXPECT_EQ(d.distortionType(), 8);
    EXPECT_EQ(d.fadeState(), 0);
}

TEST(Drive, WithLevelNeverSetTheWetPathIsSilentWhileTheDryShareStillPasses)
{
    DriveProcessor d;
    const std::vector<float> x = sine(4096, 300.0f, 0.5f);
    std::vector<float> l, r;
    ProcessorDrive drive;
    drive.run(d, x, x, l, r);
    // Exact silence also shows that the default Parallel setting lets no clean signal through.
    EXPECT_EQ(peakOf(l), 0.0f);
    EXPECT_EQ(peakOf(r), 0.0f);
    // Parallel 40 %: the clean share 0.6 of the input, 4 samples late.
    d.setNormalized(7, 0, 0.4f);
    d.reset();
    drive.run(d, x, x, l, r);
    float worst = 0.0f;
    // The clean path is compared with x[i - 4] to make up for the latency, after 512 samples of
    // settling.
    for (size_t i = 512; i < x.size(); ++i)
        worst = std::max(worst, std::fabs(l[i] - 0.6f * x[i - 4]));
    EXPECT_LT(worst, 0.01f);
}

TEST(Drive, InactiveOnlyResamplesAndOneInputFeedsBothOutputs)
{
    DriveProcessor d;
    d.setup(1, 2, kFs);
    d.setValue(5, 0, 0.0f);
    d.reset();
    d.setActive(0);
    d.active = 0;
    const std::vector<float> x = sine(4096, 200.0f, 0.5f);
    std::vector<float> l, r;
    ProcessorDrive drive;
    drive.run(d, x, x, l, r);
    float worst = 0.0f;
    // The input comes back at full size and still four samples late, so switching the drive off
    // does not shift the signal in time.
    for (size_t i = 256; i < x.size(); ++i)
        worst = std::max(worst, std::fabs(l[i] - x[i - 4]));
    EXPECT_LT(worst, 0.01f);
    EXPECT_EQ(l, r);
}

// --- the compressor models --------------------------------------------------------------

namespace {

// Loud stereo noise through a processor for a while.
void pump(DspProcessor& p, int blocks, float amplitude = 0.8f)
{
    ProcessorDrive drive;
    uint32_t s = 99;
    // A linear congruential generator that relies on 32-bit unsigned wrap-around. The top 24 bits
    // divided by 2^23, minus 1, give values from -1 up to just below 1, and 24 bits fit a float
    // exactly. The two channels take successive stretches of the sequence, so they differ and the
    // side signal is not zero. The fixed seed makes each call send the same noise.
    for (int b = 0; b < blocks; ++b) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 32; ++i) {
                s = s * 1664525u + 1013904223u;
                drive.in[c].data[i] = (static_cast<float>(s >> 8) / 8388608.0f - 1.0f) * amplitude;
            }
        p.process(drive.out, drive.in, 0);
    }
}

} // namespace

TEST(CompressorModels, ParallelZeroPassesTheInputWhileTheMetersRun)
{
    CompressorModelA a;
    CompressorModelB b;
    // The casts give the braced list a single element type; with two different pointer types the
    // loop would not compile.
    for (DspProcessor* p : {static_cast<DspProcessor*>(&a), static_cast<DspProcessor*>(&b)}) {
        p->setNormalized(p == &a ? 2 : 1, 0, 0.0f); // fast attack
        const std::vector<float> x = noise(8192, 0.9f, 5);
        const std::vector<float> y = noise(8192, 0.9f, 6);
        std::vector<float> l, r;
        ProcessorDrive drive;
        drive.run(*p, x, y, l, r);
        // Samples must match bit for bit and without delay, so the dry path may not be multiplied
        // or filtered on its way.
        for (size_t i = 0; i < l.size(); ++i) {
            ASSERT_EQ(l[i], x[i]) << i;
            ASSERT_EQ(r[i], y[i]) << i;
        }
        EXPECT_GT(p->getMeter(2), -60.0f);
        EXPECT_GT(p->getMeter(4), -60.0f);
        EXPECT_LT(p->getMeter(0), -0.5f); // the stage compressed all along
    }
}

TEST(CompressorModels, ModelATimeConstantsAndRatioSteps)
{
    CompressorModelA a;
    const struct {
        float step;
        float c, b;
    } steps[] = {{0, -0.32f, 1.0f},         {1, -0.38f, 1.9952624f}, {2, -0.41f, 3.1622777f},
                 {3, -0.48f, 5.0118723f}, {4, -0.53f, 11.220184f}};
    for (const auto& s : steps) {
        a.setValue(4, 0, s.step);
        EXPECT_FLOAT_EQ(a.stage(0).offset, s.c) << s.step;
        EXPECT_FLOAT_EQ(a.stage(0).slope, s.b) << s.step;
        // The second stage is checked as well, since one control has to reach both channels.
        EXPECT_FLOAT_EQ(a.stage(1).slope, s.b) << s.step;
    }
    // A step outside 1..4 (only reachable on the stage itself).
    CompressorStageA stage;
    // An unknown step falls back to the values of step 0.
    stage.ratioStep = 7;
    stage.update();
    EXPECT_FLOAT_EQ(stage.offset, -0.32f);
    EXPECT_FLOAT_EQ(stage.slope, 1.0f);
    // Attack 3.5 of 7, release 0, step 4 (0.165 uF) at 44.1 kHz.
    a.setValue(2, 0, 3.5f);
    a.setValue(3, 0, 0.0f);
    // The attack control has an exponential taper: (30^0.5 - 1) / 29 is about 0.154. The
    // resistance is then 4032 ohms plus 680 plus the remaining 20968 in parallel with 470, about
    // 5172 in total, and the coefficient about 0.0133. The loop above leaves the ratio at step 4,
    // which selects the capacitor used here.
    const double pa = (std::pow(30.0, 0.5) - 1.0) / 29.0;
    const double ra = (0.98 * pa + 0.01) * 25000.0;
    const double rAttack = ra + 680.0 + (25000.0 - ra) * 470.0 / (25000.0 - ra + 470.0);
    EXPECT_NEAR(a.stage(0).attackCoef, 1.0 / (2.0 * 44100.0 * 0.165e-6 * rAttack), 1e-9);
    // At release 0 the control still leaves 1 % of its 5 megohms. With the other 99 % in parallel
    // with 270 kilohms, the total is about 306 kilohms.
    const double rr = 0.01 * 5e6;
    const double rRelease = rr + (5e6 - rr) * 270000.0 / (5e6 - rr + 270000.0);
    EXPECT_NEAR(a.stage(0).releaseCoef, 1.0 / (2.0 * 44100.0 * 0.165e-6 * rRelease), 1e-12);
}

TEST(CompressorModels, ModelBReleaseNearItsTopSwitchesToAutoReleaseWithoutAJump)
{
    CompressorModelB b;
    b.setNormalized(0, 0, 1.0f); // lowest threshold
    b.setNormalized(2, 0, 1.0f);
    pump(b, 200);
    const double before = b.stage(0).cv1;
    // The stage needs some charge first; with cv1 near 0 the checks on how it is divided would
    // pass trivially.
    ASSERT_GT(before, 0.01);
    EXPECT_FALSE(b.stage(0).autoRelease);
    b.setNormalized(3, 0, 1.0f / 1.155f + 1e-4f);
    EXPECT_TRUE(b.stage(0).autoRelease);
    // Entering auto release moves a tenth of the state into the auxiliary one and keeps the sum,
    // so the gain does not jump at the switch.
    EXPECT_NEAR(b.stage(0).cv1 + b.stage(0).auxiliary, before, 1e-12);
    EXPECT_NEAR(b.stage(0).auxiliary, 0.1 * before, 1e-12);
    pump(b, 50);
    const double sum = b.stage(0).cv1 + b.stage(0).auxiliary;
    b.setNormalized(3, 0, 0.5f);
    EXPECT_FALSE(b.stage(0).autoRelease);
    // Leaving auto release folds the auxiliary state back into cv1, again keeping the sum.
    EXPECT_NEAR(b.stage(0).cv1, sum, 1e-12);
    // Below the switch point: single-state release.
    b.setNormalized(3, 0, 1.0f / 1.155f - 1e-3f);
    EXPECT_FALSE(b.stage(0).autoRelease);
}

TEST(CompressorModels, ModelBNetworks)
{
    CompressorStageB s;
    // The starting values are those of all three controls at 0.5. The ratio, for example, has x =
    // 0.999 there, giving 7 x 0.998 + 7 = 13.986.
    EXPECT_EQ(s.ratioFactor, 13.986f);
    EXPECT_EQ(s.attackResistance, 17553.0);
    EXPECT_EQ(s.releaseResistance, 482425.0);
    s.setAttack(0.5f); // x = 2.4975: step 2, f 0.4975
    EXPECT_NEAR(s.attackResistance, 8200.0 + 18800.0 * 0.4975, 0.05);
    const float y = 0.49f - 0.4975f * 0.06f - 0.3f;
    EXPECT_NEAR(s.shaper2.upperLimit, 2.0f * y, 1e-5f);
    s.setRatio(0.75f); // x = 1.4985: step 1
    // About 21.46. Step 0 rises to 14 at its end, which is where step 1 starts, so the ratio
    // factor is continuous across the boundary.
    EXPECT_NEAR(s.ratioFactor, 30.0f * 0.4985f * 0.4985f + 14.0f, 1e-3f);
    s.setRatio(0.25f); // x = 0.4995: step 0
    EXPECT_NEAR(s.ratioFactor, 7.0f * 0.4995f * 0.4995f + 7.0f, 1e-3f);
    s.setRelease(0.5f); // y = 1.7325: step 1
    EXPECT_NEAR(s.releaseResistance, 270000.0 + 290000.0 * 0.7325, 1.0);
    s.setThreshold(0.0f);
    EXPECT_NEAR(s.t, (12.37 - 0.37) * 0.25454545 * 0.075, 1e-6);
    // This uses the attack resistance set earlier in the test, 17553 ohms, and gives about
    // 0.00275.
    EXPECT_NEAR(s.attack1, 1.0 / (s.attackResistance * 0.47e-6 * 44100.0), 1e-9);
    EXPECT_NEAR(s.release2, 1.0 / (0.6188 * 44100.0), 1e-12);
}

TEST(CompressorModels, GainReductionReadoutRelaxesTowardZeroOnEveryRead)
{
    CompressorModelA a;
    a.setNormalized(11, 0, 1.0f);
    a.setValue(4, 0, 4.0f);
    pump(a, 300);
    CompressorModelB b;
    b.setNormalized(13, 0, 1.0f);
    b.setNormalized(0, 0, 1.0f);
    pump(b, 300);
    for (DspProcessor* p : {static_cast<DspProcessor*>(&a), static_cast<DspProcessor*>(&b)}) {
        float last = p->getMeter(0);
        ASSERT_LT(last, -1.0f);
        // Reading this meter alters it, so two reads in a row give different values and the
        // polling rate sets how fast the display falls back. After 200 reads 0.96^200, about
        // 0.0003, of the deflection remains.
        for (int k = 0; k < 200; ++k) {
            const float v = p->getMeter(0);
            EXPECT_GT(v, last);
            EXPECT_LE(v, 0.0f);
            last = v;
        }
        EXPECT_GT(last, -0.01f);
    }
    // A: the stored ratio moves 4 % toward 1; B: the decibels 4 % toward 0.
    CompressorModelA a2;
    a2.setNormalized(11, 0, 1.0f);
    pump(a2, 300);
    // The two reads stand in separate statements because their order matters. A stored ratio of
    // 0.5 would read 0.52 the next time.
    const float g0 = std::pow(10.0f, a2.getMeter(0) / 20.0f);
    const float g1 = std::pow(10.0f, a2.getMeter(0) / 20.0f);
    EXPECT_NEAR(g1, g0 + (1.0f - g0) * 0.04f, 1e-5f);
}

TEST(CompressorModels, MidSideWithSideSoloAndFullParallelOutputsOnlyTheProcessedSide)
{
    for (int model = 0; model < 2; ++model) {
        std::unique_ptr<TableDspProcessor> p;
        if (model == 0)
            p.reset(new CompressorModelA);
        else
            p.reset(new CompressorModelB);
        // The two models number the same controls differently; sending one model's index to the
        // other would set something else.
        const int mode = model == 0 ? 10 : 11, parallel = model == 0 ? 11 : 13, sideSolo = model == 0 ? 15 : 19;
        p->setValue(mode, 0, 1.0f);
        p->setValue(sideSolo, 0, 1.0f);
        p->setNormalized(parallel, 0, 1.0f);
        if (model == 1)
            p->setValue(14, 0, 0.0f); // output 0 dB
        p->reset();
        // The channels carry different noise because identical ones would have no side signal to
        // listen to.
        const std::vector<float> x = noise(8192, 0.5f, 11);
        const std::vector<float> y = noise(8192, 0.3f, 12);
        std::vector<float> l, r;
        ProcessorDrive drive;
        drive.run(*p, x, y, l, r);
        // B's parallel amount and output gain glide in from 0 per block.
        for (size_t i = 6144; i < l.size(); ++i)
            ASSERT_NEAR(r[i], -l[i], 1e-5f) << model << " " << i;
        // Two silent channels would also satisfy r = -l, so some output must be present.
        EXPECT_GT(peakOf(l, 2048), 0.01f) << model;
        // Below 100 % the dry mid is mixed in.
        p->setNormalized(parallel, 0, 0.5f);
        if (model == 1)
            for (int k = 0; k < 200; ++k)
                drive.block(*p, 0.0f, 0.0f);
        drive.run(*p, x, y, l, r);
        float mid = 0.0f;
        // The side enters left and right with opposite signs and cancels in the sum, so whatever
        // remains in l + r is mid.
        for (size_t i = 2048; i < l.size(); ++i)
            mid = std::max(mid, std::fabs(l[i] + r[i]));
        EXPECT_GT(mid, 0.05f) << model;
    }
}

TEST(CompressorModels, MeterReadoutsByMode)
{
    CompressorModelA a;
    a.setup(1, 1, kFs);
    a.reset();
    // One channel, silence: the level floor is -1000 in stereo-linked mode.
    ProcessorDrive drive;
    for (int k = 0; k < 10; ++k)
        drive.block(a, 0.0f, 0.0f);
    // With a single silent channel the meters rest on fixed floors, and these differ between meter
    // 2 and meter 3.
    EXPECT_EQ(a.getMeter(2), -1000.0f);
    EXPECT_EQ(a.getMeter(1), 0.0f);
    EXPECT_EQ(a.getMeter(3), -10000.0f);
    a.setup(2, 2, kFs);
    a.setValue(10, 0, 1.0f);
    EXPECT_TRUE(a.midSide());
    pump(a, 50);
    EXPECT_GT(a.getMeter(3), -60.0f);
    EXPECT_GT(a.getMeter(5), -60.0f);
    const float before = a.getMeter(2);
    // idle takes a length in samples, here five seconds, and lets the level fall without a block
    // being processed.
    a.idle(5 * 44100);
    EXPECT_LT(a.getMeter(2), before - 20.0f);
}

TEST(CompressorModels, ModeChangeAndProcessingAllocateNothing)
{
    CompressorModelA a;
    CompressorModelB b;
    ProcessorDrive drive;
    // The counter starts after the processors exist, so only the mode changes and the blocks are
    // counted, not construction.
    brastel::test::AllocationCounter counter;
    a.setValue(10, 0, 1.0f);
    b.setValue(11, 0, 1.0f);
    drive.block(a, 0.3f, 0.1f);
    drive.block(b, 0.3f, 0.1f);
    a.setValue(10, 0, 0.0f);
    b.setValue(11, 0, 0.0f);
    drive.block(a, 0.3f, 0.1f);
    drive.block(b, 0.3f, 0.1f);
    EXPECT_EQ(counter.count(), 0u);
}

// --- the vocal compressor ------------------------------------------------------------------

TEST(VocalCompressor, BandGainIsTenAtRestAndReachesItsFloorNearPoint0908)
{
    // These points fit 10 - 110 x envelope with a floor: 0.0908 gives 0.012, while 0.0909 would
    // give 0.001 and is held at 0.01.
    EXPECT_FLOAT_EQ(BandCompressor::gainOf(0.0f), 10.0f);
    EXPECT_NEAR(BandCompressor::gainOf(0.0908f), 0.012f, 1e-4f);
    EXPECT_FLOAT_EQ(BandCompressor::gainOf(0.0909f), 0.01f);
    EXPECT_FLOAT_EQ(BandCompressor::gainOf(0.5f), 0.01f);
    // A silent band keeps its envelope at 0; its samples are multiplied by 10.
    BandCompressor band;
    band.shaper.setCurve(1, 100.0f, -100.0f, 90.0f, -90.0f);
    float x[4] = {0.001f, -0.001f, 0.0f, 0.0005f};
    band.process(x, 4);
    EXPECT_NEAR(x[0], 0.01f, 1e-6f);
}

TEST(VocalCompressor, VocalFlagDropsTheLowAndMidBandsFromTheWetPath)
{
    BandCompressorCore core;
    float quiet = 0.0f, loud = 0.0f;
    for (int vocal = 0; vocal < 2; ++vocal) {
        // Resetting before each pass keeps the first run's envelopes and filter states out of the
        // second, so the flag is the only difference.
        core.reset();
        core.vocal = vocal == 1;
        float peak = 0.0f;
        const std::vector<float> x = sine(44100, 200.0f, 0.01f);
        alignas(16) float out[32];
        for (size_t at = 0; at + 32 <= x.size(); at += 32) {
            core.processBand(out, &x[at]);
            // Peaks count only after half a second, once the start-up of the band filters and
            // envelopes has passed.
            if (at > 22050)
                for (float v : out)
                    peak = std::max(peak, std::fabs(v));
        }
        (vocal ? quiet : loud) = peak;
    }
    EXPECT_GT(loud, 0.05f);
    // A factor of 0.05 asks for at least 26 dB less of the 200 Hz tone when the flag is set.
    EXPECT_LT(quiet, loud * 0.05f);
}

TEST(VocalCompressor, LevellerGainNeverExceedsEToTheTwoPointFive)
{
    LevellerProcessor lev;
    // e^2.5 is 12.1825, so the leveller starts practically at its greatest gain, with the detector
    // on its floor of -5.
    EXPECT_FLOAT_EQ(lev.core(0).gain, 12.182f);
    EXPECT_FLOAT_EQ(lev.core(0).detector, -5.0f);
    ProcessorDrive drive;
    float most = 0.0f;
    // The order matters: levels climb to full scale and then return to silence, from which the
    // last check expects the gain to recover. The sign flips every block, making a square wave
    // instead of a constant offset.
    for (float amp : {0.0f, 1e-6f, 0.01f, 0.5f, 1.0f, 0.0f}) {
        for (int k = 0; k < 3000; ++k) {
            drive.block(lev, amp * ((k & 1) ? 1.0f : -1.0f), 0.0f);
            most = std::max(most, lev.core(0).gain);
            ASSERT_GE(lev.core(0).detector, -5.0f);
        }
    }
    EXPECT_LE(most, 12.1825f);
    // Silence brings it back to the top.
    EXPECT_NEAR(lev.core(0).gain, 12.182f, 0.02f);
}

TEST(VocalCompressor, ParametersReachTheInnerCompressors)
{
    VocalCompressorProcessor v;
    v.setNormalized(2, 0, 0.8f); // Wet
    v.setNormalized(4, 0, 0.2f); // Compression also resets the band "Wet"
    // Wet is the squared control times a factor from Compression: 0.8^2 x (0.3 + 0.6 x 0.2) = 0.64
    // x 0.42 = 0.2688. Setting Compression must therefore keep the Wet value set earlier.
    EXPECT_NEAR(v.bandCompressor().mix().wet.target, (0.3f + 0.6f * 0.2f) * 0.64f, 1e-6f);
    // 24 x 0.2 - 24 is -19.2 dB, a factor of about 0.11. The targets are read because no block has
    // run to move the glides.
    EXPECT_NEAR(v.bandCompressor().mix().pre.target, std::pow(10.0f, (24.0f * 0.2f - 24.0f) / 20.0f), 1e-6f);
    EXPECT_NEAR(v.bandCompressor().mix().post.target, std::pow(10.0f, (18.0f - 4.0f) / 20.0f), 1e-5f);
    v.setNormalized(1, 0, 0.5f); // Dry: norm squared
    EXPECT_NEAR(v.bandCompressor().mix().dry.target, 0.25f, 1e-6f);
    v.setNormalized(3, 0, 1.0f);
    EXPECT_TRUE(v.bandCompressor().core(0).vocal);
    EXPECT_TRUE(v.bandCompressor().core(1).vocal);
    v.setValue(5, 0, 6.0f);
    v.setValue(0, 0, 1.0f);
    EXPECT_EQ(v.model(), 1);
}

TEST(VocalCompressor, WithOneInputAndTwoOutputsOnlyOutputZeroIsScaled)
{
    VocalCompressorProcessor v;
    v.setup(1, 2, kFs);
    v.setValue(5, 0, -15.0f);
    v.reset();
    ProcessorDrive drive;
    drive.block(v, 0.2f, 0.0f);
    EXPECT_NEAR(v.outputGain(), std::pow(10.0f, -0.75f), 1e-6f);
    // The band compressor wrote both outputs; only output 0 took the gain.
    VocalCompressorProcessor plain;
    // The reference differs only in leaving control 5 alone, so the ratio between the two first
    // outputs is the -15 dB gain by itself, about 0.178.
    plain.setup(1, 2, kFs);
    plain.reset();
    ProcessorDrive other;
    other.block(plain, 0.2f, 0.0f);
    for (int i = 0; i < 32; ++i) {
        EXPECT_NEAR(drive.out[0].data[i], other.out[0].data[i] * std::pow(10.0f, -0.75f), 1e-6f);
        EXPECT_EQ(drive.out[1].data[i], other.out[1].data[i]);
    }
}

TEST(VocalCompressor, InactiveCopiesInputsAndOnlyDecaysTheMeter)
{
    VocalCompressorProcessor v;
    v.setup(2, 2, kFs);
    v.setValue(0, 0, 1.0f);
    pump(v, 100);
    const float before = v.getMeter(0);
    EXPECT_GT(before, -80.0f);
    v.setActive(0);
    // Switching off has to reach the inner leveller too, not just the outer processor.
    EXPECT_EQ(v.leveller().active, 0);
    ProcessorDrive drive;
    drive.block(v, 0.25f, -0.5f);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(drive.out[0].data[i], 0.25f);
        EXPECT_EQ(drive.out[1].data[i], -0.5f);
    }
    EXPECT_LT(v.getMeter(0), before);
    v.setActive(1);
    EXPECT_EQ(v.leveller().active, 1);
    // Reactivation starts the leveller from its initial gain again, whatever the loud noise had
    // left behind.
    EXPECT_FLOAT_EQ(v.leveller().core(0).gain, 12.182f);
}

// --- all of them -----------------------------------------------------------------------------

TEST(DynamicsDriveModels, RegisteredWithTheProcessorFactory)
{
    // Registration has to come before creation by number. Each test that needs it calls it, so it
    // must tolerate being repeated within one run.
    registerModelProcessors();
    EXPECT_NE(dynamic_cast<LowpassGateProcessor*>(createDspProcessor(40).get()), nullptr);
    EXPECT_NE(dynamic_cast<DriveProcessor*>(createDspProcessor(45).get()), nullptr);
    EXPECT_NE(dynamic_cast<CompressorModelA*>(createDspProcessor(51).get()), nullptr);
    EXPECT_NE(dynamic_cast<CompressorModelB*>(createDspProcessor(52).get()), nullptr);
    EXPECT_NE(dynamic_cast<VocalCompressorProcessor*>(createDspProcessor(54).get()), nullptr);
    ProcessorInfo info;
    createDspProcessor(51)->describe(info);
    EXPECT_EQ(info.paramCount, 14);
    createDspProcessor(52)->describe(info);
    EXPECT_EQ(info.paramCount, 20);
    // The processor that filled info is a temporary and already destroyed here, so the parameter
    // names must outlive it.
    EXPECT_STREQ(info.params[17].name, "Fondo scala gain reduction");
}

TEST(DynamicsDriveModels, EveryStateStaysFiniteForEveryControlAtEveryRate)
{
    registerModelProcessors();
    const int types[] = {40, 45, 51, 52, 54};
    const float settings[] = {0.0f, 1.0f, 0.5f, 0.013f, 0.987f};
    for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
        for (int type : types) {
            std::unique_ptr<DspProcessor> p = createDspProcessor(type);
            ASSERT_TRUE(p);
            p->setup(2, 2, rate);
            p->reset();
            ProcessorInfo info;
            p->describe(info);
            // Model A describes 14 controls but also accepts indices 14 and 15, the latter being
            // side solo, so the loop goes up to 16 to include them.
            const int count = type == 51 ? 16 : info.paramCount;
            for (int round = 0; round < 5; ++round) {
                // Shifting by the round gives every control each of the five settings once, while
                // neighbours differ. Control 3 gets 0.013, 0.987, 0, 1 and 0.5. The processor is
                // not reset between rounds, so old state meets new settings.
                for (int i = 0; i < count; ++i)
                    p->setNormalized(i, 0, settings[(round + i) % 5]);
                ProcessorDrive drive;
                uint32_t s = static_cast<uint32_t>(round + type);
                for (int b = 0; b < 600; ++b) {
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 32; ++i) {
                            s = s * 1664525u + 1013904223u;
                            const float n = static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
                            const float tone =
                                static_cast<float>(std::sin(2.0 * M_PI * 997.0 * (b * 32 + i) / rate));
                            // Noise and a 997 Hz tone alternate every 150 blocks, four stretches
                            // per round. The tone's phase comes from the absolute sample position,
                            // so it runs on across block borders.
                            drive.in[c].data[i] = (b / 150) % 2 ? tone : n;
                        }
                    p->process(drive.out, drive.in, 0);
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 32; ++i)
                            ASSERT_TRUE(std::isfinite(drive.out[c].data[i]))
                                << "type " << type << " rate " << rate << " round " << round;
                }
                for (int m = 0; m < 6; ++m)
                    ASSERT_FALSE(std::isnan(p->getMeter(m))) << type;
            }
        }
    }
}

TEST(DynamicsDriveModels, ProcessingAllocatesNothing)
{
    registerModelProcessors();
    for (int type : {40, 45, 51, 52, 54}) {
        std::unique_ptr<DspProcessor> p = createDspProcessor(type);
        p->setNormalized(type == 45 ? 5 : 0, 0, 0.7f);
        std::vector<float> l, r;
        ProcessorDrive drive;
        // The noise argument is built before the call begins, so its own allocation does not enter
        // the count.
        EXPECT_EQ(drive.runCountingAllocations(*p, noise(4096, 0.8f, 2), l, r), 0u) << type;
    }
}
