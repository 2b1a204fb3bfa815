#include "ModelData.h"
#include "ProcessorDrive.h"
#include "SpringReverbProcessor.h"
#include "TestPulse.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using brastel::test::makeTempDir;
using brastel::test::runCommand;

namespace {

// Blocks of silence until the fade state leaves `state`; the count.
int blocksWhile(SpringReverbProcessor& p, ProcessorDrive& d, int state) {
    int n = 0;
    while (p.fadeState() == state && n < 10000) {
        d.block(p, 0.1f, 0.1f);
        ++n;
    }
    return n;
}

} // namespace

// A model change prepares the standby convolvers outside processing, then
// fades out over 32/441 s, swaps and fades in as long.
TEST(SpringReverb, ModelChangeFadesSwapsAndFadesIn) {
    SpringReverbProcessor p;
    ProcessorDrive d;
    const ResamplingConvolver* before = &p.activeConvolver(0);
    p.setValue(0, 0, 2.0f);
    EXPECT_TRUE(p.loadPending());
    // Processing alone never loads an impulse.
    for (int k = 0; k < 10; ++k)
        d.block(p, 0.1f, 0.1f);
    EXPECT_EQ(p.fadeState(), 0);
    EXPECT_EQ(&p.activeConvolver(0), before);
    p.update();
    EXPECT_FALSE(p.loadPending());
    EXPECT_EQ(p.fadeState(), 1);
    // 441 / 44100 per block: 100 blocks of 32 samples (3200 samples = 32/441 s).
    // 0.01 a block in float: 100 blocks, one more when the sum stays above 0.
    EXPECT_NEAR(blocksWhile(p, d, 1), 100, 1);
    EXPECT_NE(&p.activeConvolver(0), before);
    EXPECT_EQ(p.fadeGain(), 0.0f);
    EXPECT_NEAR(blocksWhile(p, d, 2), 100, 1);
    EXPECT_EQ(p.fadeGain(), 1.0f);
    // The new kernel is model 2's impulse, resampled 1:1 at 44100 Hz.
    EXPECT_FLOAT_EQ(p.activeConvolver(0).kernel()[100], springImpulses[2][100]);
    // A tension change reloads the same way.
    p.setValue(5, 0, 1.25f);
    p.update();
    EXPECT_EQ(p.fadeState(), 1);
}

TEST(SpringReverb, LevelAndLevelPercLastOneWins) {
    SpringReverbProcessor p;
    p.setValue(7, 0, 6.0f);
    p.setValue(10, 0, 50.0f);
    EXPECT_FLOAT_EQ(p.levelTarget(), 0.5f);
    p.setValue(7, 0, 6.0f);
    EXPECT_FLOAT_EQ(p.levelTarget(), std::pow(10.0f, 0.3f));
}

// "Boingy" below 0.8 silences tap 8 and taps 9-10 of models 0-2; model 3
// keeps the constant parts of taps 6-8; at 0.5 taps 1-4 have their constants.
TEST(SpringReverb, BoingyTaps) {
    SpringReverbProcessor p;
    p.setValue(2, 0, 79.0f);
    for (int model = 0; model < 3; ++model) {
        p.setValue(0, 0, static_cast<float>(model));
        const MultiTapDelay& t = p.taps(0);
        ASSERT_EQ(t.tapCount, 10);
        EXPECT_EQ(t.tapGains[7], 0.0f) << model;
        EXPECT_EQ(t.tapGains[8], 0.0f) << model;
        EXPECT_EQ(t.tapGains[9], 0.0f) << model;
        EXPECT_GT(t.tapGains[6], 0.0f) << model;
    }
    p.setValue(0, 0, 3.0f);
    EXPECT_EQ(p.taps(1).tapCount, 8);
    EXPECT_FLOAT_EQ(p.taps(1).tapGains[5], 0.047f);
    EXPECT_FLOAT_EQ(p.taps(1).tapGains[6], 0.04f);
    EXPECT_FLOAT_EQ(p.taps(1).tapGains[7], 0.033f);
    p.setValue(2, 0, 50.0f);
    p.setValue(0, 0, 0.0f);
    const float constants[4] = {0.33f, 0.30f, 0.22f, 0.15f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(p.taps(0).tapGains[i], constants[i]);
    EXPECT_EQ(p.taps(0).tapDelays[0], static_cast<int32_t>(0.0994f * 44100.0f));
    // Above 0.8 the late taps come in.
    p.setValue(2, 0, 100.0f);
    EXPECT_FLOAT_EQ(p.taps(0).tapGains[9], 0.05f);
}

TEST(SpringReverb, MeterClearsOnRead) {
    SpringReverbProcessor p;
    ProcessorDrive d;
    d.block(p, 0.5f, 0.5f);
    EXPECT_NEAR(p.getMeter(0), 20.0f * std::log10(0.5f), 1e-4f);
    EXPECT_EQ(p.getMeter(0), -10000.0f);
    d.block(p, 0.25f, 0.5f);
    EXPECT_NEAR(p.getMeter(0), 20.0f * std::log10(0.25f), 1e-4f);
}

// With the taps and the plates off the spring is the convolution of the
// predelayed input with the kernel, as numpy.convolve computes it.
TEST(SpringReverb, WithoutTapsAndPlatesEqualsNumpyConvolve) {
    SpringReverbProcessor p(1); // no dry signal
    p.tapsOn = false;
    p.plateOn = false;
    p.setValue(3, 0, 700.0f / 13.0f); // "Bright" at 0 dB
    const std::vector<float> x = noise(32 * 400, 0.3f, 12);
    ProcessorDrive d;
    std::vector<float> left, right;
    d.run(p, x, x, left, right);
    const std::string dir = makeTempDir("spring");
    std::vector<float> kernel(p.activeConvolver(0).kernel(),
                              p.activeConvolver(0).kernel() + p.activeConvolver(0).planLength());
    ASSERT_TRUE(writeRaw(dir + "/x.raw", x));
    ASSERT_TRUE(writeRaw(dir + "/h.raw", kernel));
    ASSERT_TRUE(writeRaw(dir + "/y.raw", left));
    std::string answer;
    // Wet gain 0.15 x mix 0.5 / sqrt(drive 1); a zero predelay still delays 32 samples.
    ASSERT_EQ(runCommand(fixture("convolution_check.py") + " " + dir + "/x.raw " + dir + "/h.raw " + dir +
                             "/y.raw 0.075 32",
                         &answer),
              0);
    double worst = 1.0, scale = 0.0;
    std::istringstream(answer) >> worst >> scale;
    EXPECT_GT(scale, 0.01);
    EXPECT_LT(worst, 1e-4 * scale) << answer;
}

TEST(SpringReverb, PredelayAndDryModes) {
    SpringReverbProcessor p;
    EXPECT_EQ(p.predelayLength(), 32);
    p.setValue(9, 0, 0.5f);
    EXPECT_EQ(p.predelayLength(), 22050);
    // Mix 0 and no offset: only the dry path, following "Dry".
    SpringReverbProcessor q;
    q.setValue(4, 0, 0.0f);
    q.setValue(8, 0, 50.0f);
    ProcessorDrive d;
    for (int k = 0; k < 400; ++k)
        d.block(q, 0.2f, 0.2f);
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(d.out[0].data[i], 0.1f, 1e-6f);
}

TEST(SpringReverb, ProcessingAllocatesNothingThroughAModelSwap) {
    SpringReverbProcessor p;
    p.setup(2, 2, 44100.0f);
    ProcessorDrive d;
    const std::vector<float> x = noise(32 * 300, 0.5f, 21);
    std::vector<float> left, right;
    p.setValue(0, 0, 1.0f);
    p.update();
    EXPECT_EQ(d.runCountingAllocations(p, x, left, right), 0u);
    EXPECT_EQ(p.fadeState(), 0);
    for (float v : right)
        ASSERT_TRUE(std::isfinite(v));
    ProcessorInfo info;
    p.describe(info);
    EXPECT_EQ(info.paramCount, 12);
    EXPECT_GT(info.footprint, 16384 + 3244032);
}

// The test pulse leaves the outputs alone at level 0; otherwise it
// overwrites one block a second with a 32-sample pulse of the level.
TEST(SpringReverb, TestPulse) {
    SpringReverbProcessor p;
    ProcessorDrive d;
    setTestPulseLevel(0.0f);
    for (int k = 0; k < 1400; ++k) {
        d.block(p, 0.0f, 0.0f);
        ASSERT_EQ(d.out[0].data[0], 0.0f);
    }
    p.reset();
    setTestPulseLevel(0.25f);
    int pulses = 0, last = -1;
    for (int k = 0; k < 1378 * 3; ++k) {
        d.block(p, 0.0f, 0.0f);
        if (d.out[0].data[0] == 0.25f) {
            for (int i = 0; i < 32; ++i)
                ASSERT_EQ(d.out[0].data[i], 0.25f);
            if (last >= 0) {
                EXPECT_EQ(k - last, 1378);
            }
            last = k;
            ++pulses;
        }
    }
    setTestPulseLevel(0.0f);
    EXPECT_EQ(pulses, 3);
}
