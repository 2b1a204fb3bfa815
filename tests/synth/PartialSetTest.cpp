/*
 * Checks two ways of layering voices on a fake partial bank: a set of four voices with their own
 * ratios, levels and pans, and a stack of eight detuned unison voices mixed with the sound already
 * in the block. The fake bank supplies known voice outputs and records frequencies, restarts and
 * the last FM buffer, so the tests can compare these with hand-computed figures. Both classes keep
 * state between blocks, such as remembered levels or phases already set, so the order of render
 * calls within a test matters.
 */
#include "FakePartialBank.h"
#include "KnobCurves.h"
#include "ModOutput.h"
#include "PartialSet.h"
#include "UnisonStack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

AudioBlock filledBlock(float value, unsigned frames = 128) {
    AudioBlock b;
    b.initStereo();
    b.frameCount = frames;
    for (unsigned k = 0; k < kAudioBlockFrames; ++k)
        b.samples[0][k] = b.samples[1][k] = k < frames ? value : 0.0f;
    return b;
}

std::vector<float> partialConfig() {
    // Settings lie in groups of four, one entry per voice: voice i is switched on at i and has its
    // level at 4 + i. The voices start switched off, and tests turn on the ones they need.
    std::vector<float> c(kPartialSetConfigSize, 0.0f);
    for (int i = 0; i < 4; ++i) {
        c[4 + i] = 0.75f;  // unity level
        c[8 + i] = 0.5f;   // centre
        c[12 + i] = 1.0f;  // ratio A
        c[20 + i] = 1.0f;  // ratio B
    }
    return c;
}

} // namespace

TEST(PartialSet, MixHalfGivesTheVoicesThreeQuartersAndRampsStartAtTheCurrentLevel) {
    FakePartialBank bank;
    std::vector<float> config = partialConfig();
    config[0] = 1.0f;  // voice 0 plays
    config[12] = 1.5f; // ratio A
    config[20] = 2.0f; // ratio B
    config[8] = 0.0f;  // hard left
    PartialSet set;
    set.setUp(&bank);
    set.setConfig(config.data(), 1.0f);
    EXPECT_EQ(set.phasesDone, 1);

    AudioBlock block = filledBlock(0.0f);
    EXPECT_EQ(set.render(&block, 0, nullptr, 0.5f, 2), 1);
    // The two ratios multiply: 440 * 1.5 * 2.0 = 1320.
    EXPECT_FLOAT_EQ(bank.frequencies[0], 440.0f * 3.0f);
    EXPECT_EQ(bank.lastLayer, 2);
    EXPECT_EQ(bank.renders[1], 0); // voices that do not play are not rendered
    // Level 1 (knob 0.75) x overall 0.75 x pan: left 1, right 0; no ramp in the first block.
    for (int k : {0, 64, 127}) {
        EXPECT_NEAR(block.samples[0][k], 0.75f, 1e-5) << k;
        EXPECT_FLOAT_EQ(block.samples[1][k], 0.0f) << k;
    }
    // The next block ramps from the remembered level to the new one.
    config[4] = 1.0f;
    block = filledBlock(0.0f);
    // setConfig is not called again, yet the new level takes effect: the set reads the caller's
    // array while rendering, so that vector must stay alive and keep its storage.
    set.render(&block, 0, nullptr, 0.5f, 0);
    EXPECT_NEAR(block.samples[0][0], 0.75f, 1e-5);
    // The ramp moves 1/128 of the way per frame, so frame 0 has the old level and frame 127 is one
    // step short of the new one.
    EXPECT_NEAR(block.samples[0][127], 0.75f + (knobToGain(1.0f) - 1.0f) * 0.75f * 127.0f / 128.0f, 1e-4);

    // Missing configuration or bank: nothing.
    PartialSet empty;
    EXPECT_EQ(empty.render(&block, 0, nullptr, 0.5f, 0), 0);
    bank.answer = 0;
    EXPECT_EQ(set.render(&block, 0, nullptr, 0.5f, 0), 0);
}

TEST(PartialSet, IncoherentVoicesRestartAndFmIsRescaledOnACopy) {
    FakePartialBank bank;
    std::vector<float> config = partialConfig();
    config[0] = config[2] = 1.0f;
    config[12] = 2.0f;
    config[14] = 3.0f;
    PartialSet set;
    set.setUp(&bank);
    set.setConfig(config.data(), 0.0f);
    EXPECT_EQ(set.phasesDone, 0);
    std::vector<float> fm(128, 500.0f);
    AudioBlock block = filledBlock(0.0f);
    set.render(&block, 1, fm.data(), 1.0f, 1);
    ASSERT_EQ(bank.restarts.size(), 4u);
    for (const auto& r : bank.restarts) {
        EXPECT_EQ(r.fadeType, 2);
        EXPECT_GE(r.fraction, 0.0f);
        EXPECT_LT(r.fraction, 1.0f);
    }
    ASSERT_EQ(bank.lastFm.size(), 128u);
    // Voice 2 renders last, so its copy is the one the bank remembers: 500 * 3 = 1500.
    EXPECT_FLOAT_EQ(bank.lastFm[5], 1500.0f); // voice 2 at ratio 3
    for (float v : fm)
        ASSERT_EQ(v, 500.0f); // the caller's buffer is untouched
    bank.restarts.clear();
    // Phases are set once, so a second block must not restart anything.
    set.render(&block, 0, nullptr, 1.0f, 1);
    EXPECT_TRUE(bank.restarts.empty());
}

TEST(UnisonStack, VoiceCountSetsTheGainsOfOwnerAndVoices) {
    const struct {
        float voiceCount;
        float width;
    } cases[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.6f, 0.3f}};
    for (const auto& c : cases) {
        FakePartialBank bank;
        // Powers of two give each voice its own weight, so a wrong gain on one voice shows up in
        // the sum.
        for (int j = 0; j < 8; ++j)
            bank.values[j] = static_cast<float>(1 << j);
        UnisonStack stack;
        stack.bank = &bank;
        stack.setUp(0.0f, 0.0f, 1.0f);
        ModSource count, spread, width;
        count.base = c.voiceCount;
        spread.base = 0.0f;
        width.base = c.width;
        AudioBlock block = filledBlock(2.0f);
        stack.render(&block, 0, nullptr, 1.0f, 0.0f, &count, &spread, &width, 0);

        const float o = std::max(0.001f, c.voiceCount);
        // The count knob is held at 0.001 or more and squared: 0 gives n = 2.000006, 0.6 gives
        // 4.16 and 1 gives 8.
        const float n = 6.0f * o * o + 2.0f;
        int even;
        float main, extra;
        UnisonStack::voiceGains(n, static_cast<int>(n), even, main, extra);
        const float inside = 0.5f + 0.5f * c.width;
        float left = 2.0f * 0.75f * main, right = left;
        for (int j = 0; j < 8; ++j) {
            // Voices below even share the main gain and the next two get extra, which is close to
            // 0 when n is just above 2, so a new pair fades in instead of jumping.
            const float g = j < even ? main : (j < even + 2 ? extra : 0.0f);
            // At width 0 inside is 0.5 and a = b = 0.75; at width 1 it is 1, giving a = 0 and b =
            // 1. Odd voices use b on the left, even ones on the right.
            const float a = 1.0f - inside * inside, b = 1.0f - (1.0f - inside) * (1.0f - inside);
            left += (j % 2 ? b : a) * g * bank.values[j];
            right += (j % 2 ? a : b) * g * bank.values[j];
        }
        EXPECT_NEAR(block.samples[0][50], left, 1e-3) << c.voiceCount << " " << c.width;
        EXPECT_NEAR(block.samples[1][50], right, 1e-3) << c.voiceCount << " " << c.width;
        if (c.voiceCount == 0.0f) {
            EXPECT_FLOAT_EQ(n, 2.000006f);
            EXPECT_EQ(even, 2);
            EXPECT_NEAR(main, 1.0f - std::pow(1.0f / 3.0f, 3.0f), 1e-5);
            EXPECT_LT(extra, 1e-4f);
        }
        if (c.voiceCount == 1.0f) {
            EXPECT_EQ(even, 8);
            EXPECT_NEAR(main, 1.0f - std::pow(7.0f / 9.0f, 3.0f), 1e-5);
        }
        if (c.width == 0.0f) {
            EXPECT_FLOAT_EQ(block.samples[0][9], block.samples[1][9]); // every voice at 0.75 / 0.75
        }
    }
}

TEST(UnisonStack, WidthOnePutsEvenVoicesRightAndOddVoicesLeft) {
    for (int voice = 0; voice < 8; ++voice) {
        FakePartialBank bank;
        for (int j = 0; j < 8; ++j)
            bank.values[j] = j == voice ? 1.0f : 0.0f;
        UnisonStack stack;
        stack.bank = &bank;
        stack.setUp(0.0f, 0.0f, 1.0f);
        ModSource count, spread, width;
        count.base = 1.0f;
        spread.base = 0.5f;
        width.base = 1.0f;
        AudioBlock block = filledBlock(0.0f);
        stack.render(&block, 0, nullptr, 1.0f, 0.0f, &count, &spread, &width, 0);
        EXPECT_EQ(block.samples[voice % 2 ? 1 : 0][10], 0.0f) << voice;
        EXPECT_GT(block.samples[voice % 2 ? 0 : 1][10], 0.3f) << voice;
    }
}

TEST(UnisonStack, SpreadRangesDetuneSymmetricallyAndFmStaysTheCallers) {
    FakePartialBank bank;
    UnisonStack stack;
    stack.bank = &bank;
    stack.setUp(0.0f, 0.0f, 1.0f);
    ModSource count, spread, width;
    count.base = 1.0f;
    spread.base = 0.0f;
    width.base = 0.5f;
    std::vector<float> fm(128, 300.0f);
    AudioBlock block = filledBlock(0.0f);
    stack.render(&block, 1, fm.data(), 2.0f, 0.0f, &count, &spread, &width, 0);
    // Narrow spread 0 still detunes by 0.005 of a whole tone, up and down.
    EXPECT_NEAR(stack.lastFrequencies[0], 880.0f * (1.0f + 0.12246f * 0.005f), 1e-3);
    EXPECT_NEAR(stack.lastFrequencies[1], 880.0f * (1.0f - 0.1090997f * 0.005f), 1e-3);
    EXPECT_NEAR(stack.lastFrequencies[4], 880.0f * (1.0f + 0.12246f * 0.005f * 0.5f), 1e-3);
    for (float v : fm)
        ASSERT_EQ(v, 300.0f);
    ASSERT_EQ(bank.lastFm.size(), 128u);
    // The ratio and the voice's detune scale the FM too: 300 * 2 = 600 becomes about 599.918.
    EXPECT_NEAR(bank.lastFm[0], 300.0f * 2.0f * (1.0f - 0.1090997f * 0.005f * 0.25f), 1e-3); // voice 7
    ASSERT_EQ(bank.restarts.size(), 6u); // phases of voices 0..5 at the first block

    // Wide range at full spread: an octave up and down.
    spread.base = 1.0f;
    stack.render(&block, 0, nullptr, 1.0f, 1.0f, &count, &spread, &width, 0);
    // The bracket comes to about 0.998, so the ratio stops just short of 2; the downward one ends
    // at about 0.501.
    EXPECT_NEAR(stack.lastFrequencies[0] / 440.0f, 1.0f + (0.12246f + 2.0f * 0.499f * 0.87754f), 1e-4);
    EXPECT_NEAR(stack.lastFrequencies[1] / 440.0f, 1.0f - (0.1090997f + 2.0f * 0.499f * 0.3909003f), 1e-4);

    // Without its sources the stack renders nothing.
    AudioBlock untouched = filledBlock(1.0f);
    stack.render(&untouched, 0, nullptr, 1.0f, 0.0f, &count, nullptr, &width, 0);
    EXPECT_EQ(untouched.samples[0][3], 1.0f);
}

TEST(UnisonStack, DriftAndOffsetsStayWithinTheirRanges) {
    FakePartialBank bank;
    UnisonStack stack;
    stack.bank = &bank;
    stack.setUp(1.0f, 1.0f, 0.5f);
    for (float o : stack.offsets)
        EXPECT_LE(std::fabs(o), 1.0f);
    ModSource count, spread, width;
    count.base = 1.0f;
    spread.base = 0.3f;
    width.base = 0.5f;
    AudioBlock block = filledBlock(0.0f);
    for (int b = 0; b < 300; ++b) {
        stack.render(&block, 0, nullptr, 1.0f, 0.0f, &count, &spread, &width, 0);
        for (const auto& d : stack.drift) {
            ASSERT_LE(std::fabs(d.current), 0.1f + 1e-6f);
            ASSERT_LE(std::fabs(d.target), 0.1f + 1e-6f);
        }
    }
    // A drift stuck at 0 would pass the bounds above, so at least one voice must have moved.
    bool moved = false;
    for (const auto& d : stack.drift)
        moved = moved || d.current != 0.0f;
    EXPECT_TRUE(moved);
}
