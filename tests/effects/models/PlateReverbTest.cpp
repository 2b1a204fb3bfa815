#include "PlateReverb.h"
#include "ProcessorDrive.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

using brastel::test::makeTempDir;
using brastel::test::runCommand;

namespace {

float blockEnergy(const SignalBlock& b) {
    float e = 0.0f;
    for (int i = 0; i < 32; ++i)
        e += b.data[i] * b.data[i];
    return e;
}

} // namespace

// Schroeder backward integration in numpy of the plate's impulse response:
// "Time" 1.5 s decays in 1.5 s within 15 %.
TEST(PlateReverb, ReverberationTimeMatchesTime) {
    PlateReverb plate;
    plate.setValue(PlateReverb::kTime, 0, 1.5f);
    plate.setValue(PlateReverb::kHigh, 0, 1.0f);
    plate.setValue(PlateReverb::kLow, 0, 1.0f);
    plate.setValue(PlateReverb::kDry, 0, 0.0f);
    ProcessorDrive drive;
    drive.block(plate, 0.0f, 0.0f);
    std::vector<float> x(44100 * 3, 0.0f), left, right;
    x[0] = 1.0f;
    drive.run(plate, x, x, left, right);
    const std::string path = makeTempDir("rt60") + "/ir.raw";
    ASSERT_TRUE(writeRaw(path, left));
    std::string answer;
    ASSERT_EQ(runCommand(fixture("schroeder_rt60.py") + " " + path + " 44100", &answer), 0);
    const double rt60 = std::stod(answer);
    std::printf("[ rt60 ] Time 1.5 s measures %.3f s\n", rt60);
    EXPECT_NEAR(rt60, 1.5, 0.15 * 1.5) << answer;
}

TEST(PlateReverb, TimeAboveTwentySecondsDecaysAsTwenty) {
    PlateReverb a, b;
    a.setValue(PlateReverb::kTime, 0, 20.0f);
    b.setValue(PlateReverb::kTime, 0, 35.0f);
    EXPECT_EQ(a.decayGain(), b.decayGain());
    EXPECT_FLOAT_EQ(a.decayGain(), std::pow(0.001f, 0.3f / 20.0f));
}

// The damper passes the signal unchanged from 17999 Hz up.
TEST(PlateReverb, DamperTransparentFromRtHC17999) {
    for (float hz : {17999.0f, 18000.0f}) {
        PlateReverb p;
        p.setValue(PlateReverb::kRtHC, 0, hz);
        EXPECT_EQ(p.damper().b0, 1.0f) << hz;
        EXPECT_EQ(p.damper().b1, 0.0f) << hz;
        EXPECT_EQ(p.damper().a1, 0.0f) << hz;
    }
    PlateReverb p;
    p.setValue(PlateReverb::kRtHC, 0, 17000.0f);
    p.damper();
    EXPECT_NE(p.damper().a1, 0.0f);
    EXPECT_LT(p.damper().magnitudeAt(20000.0f), 0.9f);
}

// A size change mutes the reverb over 70 ms, rebuilds the lengths and fades
// back in over 70 ms; the dry signal goes through untouched.
TEST(PlateReverb, SizeChangeFadesOutRebuildsAndFadesIn) {
    PlateReverb full, wetOnly;
    wetOnly.setValue(PlateReverb::kDry, 0, 0.0f);
    const std::vector<float> x = noise(44100, 0.5f, 3);
    ProcessorDrive a, b;
    const int blocksBefore = 200;
    size_t at = 0;
    auto step = [&](bool check) {
        for (int i = 0; i < 32; ++i) {
            a.in[0].data[i] = b.in[0].data[i] = x[at + i];
            a.in[1].data[i] = b.in[1].data[i] = x[at + i] * 0.5f;
        }
        full.process(a.out, a.in, 0);
        wetOnly.process(b.out, b.in, 0);
        if (check) {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 32; ++i)
                    ASSERT_NEAR(a.out[c].data[i] - b.out[c].data[i], a.in[c].data[i], 1e-6f);
        }
        at += 32;
    };
    for (int k = 0; k < blocksBefore; ++k)
        step(false);
    const int lengthBefore = full.tankDelayLength(0);
    full.setValue(PlateReverb::kSize, 0, 100.0f);
    wetOnly.setValue(PlateReverb::kSize, 0, 100.0f);
    EXPECT_EQ(full.fadeState(), 1);
    // 70 ms at 44100 Hz: 32 / (0.07 x 44100) per block, 97 blocks to silence.
    int blocks = 0;
    while (full.fadeState() == 1 && blocks < 1000) {
        step(true);
        ++blocks;
    }
    EXPECT_EQ(blocks, 97);
    EXPECT_EQ(blockEnergy(b.out[0]), 0.0f);
    EXPECT_EQ(full.tankDelayLength(0), lengthBefore);
    step(true); // the rebuild
    EXPECT_EQ(full.fadeState(), 3);
    EXPECT_EQ(full.tankDelayLength(0), static_cast<int>(4217 * (0.36f + 0.77f) * 44100.0 / 29800.0));
    EXPECT_GT(full.tankDelayLength(0), lengthBefore);
    blocks = 0;
    while (full.fadeState() == 3 && blocks < 1000) {
        step(true);
        ++blocks;
    }
    EXPECT_EQ(blocks, 97);
    EXPECT_EQ(full.fadeLevel(), 1.0f);
    for (int k = 0; k < 50; ++k)
        step(true);
    EXPECT_GT(blockEnergy(b.out[0]), 0.0f);
}

// The same size again needs no rebuild; before the first block a size is
// applied at once.
TEST(PlateReverb, SizeBeforeFirstBlockAppliesAtOnce) {
    PlateReverb p;
    p.setValue(PlateReverb::kSize, 0, 0.0f);
    EXPECT_EQ(p.fadeState(), 0);
    EXPECT_EQ(p.tankDelayLength(2), static_cast<int>(4453 * 0.36f * 44100.0 / 29800.0));
    ProcessorDrive d;
    d.block(p, 0.1f, 0.1f);
    p.setValue(PlateReverb::kSize, 0, 0.0f);
    EXPECT_EQ(p.fadeState(), 0);
    // The rebuild can also be finished outside processing.
    p.setValue(PlateReverb::kSize, 0, 50.0f);
    for (int k = 0; k < 97; ++k)
        d.block(p, 0.1f, 0.1f);
    EXPECT_EQ(p.fadeState(), 2);
    p.update();
    EXPECT_EQ(p.fadeState(), 3);
}

TEST(PlateReverb, PredelayLengths) {
    PlateReverb p;
    EXPECT_EQ(p.predelayLength(), 32); // zero still delays a block
    p.setValue(PlateReverb::kPredelay, 0, 0.25f);
    EXPECT_EQ(p.predelayLength(), 11025);
    // 2 beats at tempo 15: 8 s, 352800 samples, halved twice.
    p.setValue(PlateReverb::kPredelayBpm, 0, 8.0f);
    p.setValue(PlateReverb::kPredelaySync, 0, 1.0f);
    p.setTempo(15.0f);
    EXPECT_EQ(p.predelayLength(), 88200);
    p.setTempo(120.0f);
    EXPECT_EQ(p.predelayLength(), 44100);
}

// With one input and two outputs the right output's dry part is the left
// input; mix mode 1 makes "Wet" a position and "Dry" the overall level.
TEST(PlateReverb, DryRoutingAndMixModes) {
    PlateReverb p;
    p.setValue(PlateReverb::kWet, 0, 0.0f);
    p.setup(1, 2, 44100.0f);
    ProcessorDrive d;
    // The wet gain glides to 0 by 0.08 steps a block.
    for (int k = 0; k < 400; ++k)
        d.block(p, 0.25f, 0.9f);
    for (int i = 0; i < 32; ++i) {
        EXPECT_FLOAT_EQ(d.out[0].data[i], 0.25f);
        EXPECT_FLOAT_EQ(d.out[1].data[i], 0.25f);
    }
    PlateReverb m(1);
    m.setValue(PlateReverb::kWet, 0, 30.0f);
    m.setValue(PlateReverb::kMixOffset, 0, -0.5f);
    m.setValue(PlateReverb::kDry, 0, 50.0f);
    // mix = clamp(0.3 - 0.5) = 0: no reverb, dry at the overall level.
    for (int k = 0; k < 400; ++k)
        d.block(m, 0.2f, 0.4f);
    for (int i = 0; i < 32; ++i) {
        EXPECT_NEAR(d.out[0].data[i], 0.1f, 1e-6f);
        EXPECT_NEAR(d.out[1].data[i], 0.2f, 1e-6f);
    }
}

TEST(PlateReverb, ProcessingAllocatesNothingAndHighRatesStayInCapacity) {
    PlateReverb p;
    ProcessorDrive d;
    p.setValue(PlateReverb::kSize, 0, 100.0f);
    p.setup(2, 2, 384000.0f);
    const std::vector<float> x = noise(32 * 300, 0.5f, 9);
    std::vector<float> left, right;
    EXPECT_EQ(d.runCountingAllocations(p, x, left, right), 0u);
    for (float v : left)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_LT(p.tankDelayLength(2), 32768 - 32);
}

TEST(PlateReverb, Describe) {
    PlateReverb p;
    ProcessorInfo info;
    EXPECT_EQ(p.describe(info), 1);
    ASSERT_EQ(info.paramCount, 17);
    EXPECT_STREQ(info.params[0].name, "Time");
    EXPECT_STREQ(info.params[16].name, "Mix Offset");
    EXPECT_GT(info.footprint, 16384 + 4 * 131072);
    // "Size" 57.14 % is the initial size factor 0.8.
    EXPECT_NEAR(p.setValue(PlateReverb::kSize, 1, 100.0f * (0.8f - 0.36f) / 0.77f), (0.8f - 0.36f) / 0.77f, 1e-6f);
}
