/*
 * Checks a one-knob filter that low-passes below the centre and high-passes above it, with two
 * cross-fade modes close to the centre. setPosition moves the knob a small step towards its target
 * and picks mode, gains and cutoffs, which the process methods then apply. Tests that need a fixed
 * place write knob directly before setPosition, so the slew has no distance left to cover. The
 * block, sample and paired forms are compared with one another.
 */
#include "SweepFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

TEST(SweepFilter, FreshFilterIsAVeryLowHighPass) {
    SweepFilter s;
    EXPECT_EQ(s.mode, 3);
    EXPECT_NEAR(s.highStage.cutoff, 4.876f, 1e-3);
    EXPECT_EQ(s.knob, 0.5f);
    EXPECT_EQ(s.target, 0.5f);
    EXPECT_EQ(s.lowStage.sampleRate, 44100.0f);
    EXPECT_FLOAT_EQ(s.lowStage.f, 0.0712229f);
    EXPECT_EQ(s.lowStage.lowWeight.current, -1.0f);
}

TEST(SweepFilter, KnobSlewsThroughTheCentreBand) {
    SweepFilter s;
    int calls = 0;
    bool sawMode1 = false;
    float previous = s.knob;
    // About 25 steps of 0.0002 leave the centre band and about 99 steps of 0.005 cover the
    // remaining 0.495, hence a count near 125. The limit of 1000 calls ends the loop if the knob
    // ever stalls.
    while (s.knob > 0.0f && calls < 1000) {
        s.setPosition(0.0f, 0.0f);
        ++calls;
        const float step = previous - s.knob;
        if (previous > 0.4951f && previous < 0.5049f) {
            EXPECT_NEAR(step, 0.0002f, 1e-6) << previous;
        }
        EXPECT_LE(step, 0.0050001f);
        sawMode1 = sawMode1 || s.mode == 1;
        previous = s.knob;
    }
    EXPECT_TRUE(sawMode1);
    EXPECT_EQ(s.mode, 0);
    EXPECT_GE(calls, 125);
    EXPECT_LE(calls, 131);
    // At knob 0 the low stage is tuned to 0 Hz and its output holds.
    EXPECT_EQ(s.lowStage.f, 0.0f);
    // With f at 0 the input can't move the states, so the output stays at whatever low1 holds.
    s.lowStage.low1 = 0.3f;
    s.lowStage.band1 = 0.0f;
    EXPECT_EQ(s.processSample(1.0f), 0.3f);
    EXPECT_EQ(s.processSample(-1.0f), 0.3f);
}

TEST(SweepFilter, CentreBandWeights) {
    SweepFilter s;
    s.knob = 0.495f;
    s.setPosition(0.495f, 0.0f);
    EXPECT_EQ(s.mode, 1);
    EXPECT_NEAR(s.directGain, 0.75f, 1e-5);
    EXPECT_NEAR(s.filteredGain, 0.25f, 1e-5);
    EXPECT_EQ(s.lowStage.cutoff, 20000.0f);
    s.knob = 0.505f;
    s.setPosition(0.505f, 0.5f);
    EXPECT_EQ(s.mode, 2);
    EXPECT_NEAR(s.filteredGain, 0.25f, 1e-4);
    EXPECT_EQ(s.highStage.cutoff, 5.0f);
    EXPECT_FLOAT_EQ(s.highStage.base, 0.45f);
    s.knob = 1.0f;
    s.setPosition(1.0f, 0.0f);
    EXPECT_EQ(s.mode, 3);
    // The cubic gives 0.729 x 20000 + 5 = 14585, so the limit of 10000 decides.
    EXPECT_FLOAT_EQ(s.highStage.cutoff, std::min(10000.0f, 0.9f * 0.9f * 0.9f * 20000.0f + 5.0f));
}

TEST(SweepFilter, BlockAndSampleFormsAgreeOutsideTheCentre) {
    for (float knob : {0.2f, 0.8f}) {
        SweepFilter a, b;
        a.knob = b.knob = knob;
        a.setPosition(knob, 0.3f);
        b.setPosition(knob, 0.3f);
        std::vector<float> v(64);
        for (int i = 0; i < 64; ++i)
            v[i] = std::sin(i * 0.37f);
        std::vector<float> w = v;
        a.processBlock(v.data(), 64);
        for (int i = 0; i < 64; ++i)
            w[i] = b.processSample(w[i]);
        EXPECT_EQ(v, w) << knob;
    }
}

TEST(SweepFilter, CentreBlockCrossFadesDryAndOneStage) {
    SweepFilter s, reference;
    s.knob = 0.495f;
    s.setPosition(0.495f, 0.0f);
    // Copied after setPosition and before any audio, so the reference has the same tuning and the
    // same starting states.
    reference = s;
    std::vector<float> v(32);
    for (int i = 0; i < 32; ++i)
        v[i] = std::sin(i * 0.5f);
    std::vector<float> dry = v;
    s.processBlock(v.data(), 32);
    for (int i = 0; i < 32; ++i) {
        float low = dry[i];
        reference.lowStage.processLowpass(&low, 1);
        EXPECT_NEAR(v[i], 0.75f * dry[i] + 0.25f * low, 1e-6) << i;
    }
    // The high stage kept running on the input.
    EXPECT_NE(s.highStage.low1, 0.0f);
}

TEST(SweepFilter, SampleRateClearsBothStages) {
    SweepFilter s;
    float v[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // Fills the high stage first; otherwise the zero checks below would pass without any clearing.
    s.processBlock(v, 8);
    s.setSampleRate(48000.0f);
    EXPECT_EQ(s.highStage.sampleRate, 48000.0f);
    EXPECT_EQ(s.lowStage.sampleRate, 48000.0f);
    EXPECT_EQ(s.highStage.low1, 0.0f);
    EXPECT_EQ(s.highStage.band1, 0.0f);
    // A mode outside 0 to 3 must pass the signal through unchanged in both forms.
    s.mode = 9;
    float x = 0.7f;
    EXPECT_EQ(s.processSample(x), x);
    s.processBlock(&x, 1);
    EXPECT_EQ(x, 0.7f);
}

// A stereo pair in one pass gives each channel exactly what its own
// processBlock gives, whatever mode each channel is in.
TEST(SweepFilter, PairMatchesTwoSingleChannels) {
    const float knobs[][2] = {{0.2f, 0.8f}, {0.495f, 0.505f}, {0.3f, 0.3f}, {0.9f, 0.1f}};
    std::set<int> modes;
    for (const auto& k : knobs) {
        SweepFilter pairL, pairR, soloL, soloR;
        std::vector<float> l(512), r(512);
        for (int i = 0; i < 512; ++i) {
            l[i] = std::sin(0.07f * i);
            r[i] = 0.5f * std::sin(0.31f * i) + 0.2f;
        }
        std::vector<float> sl = l, sr = r;
        // The knobs slew to their places first, so the modes differ per channel.
        for (int step = 0; step < 200; ++step) {
            pairL.setPosition(k[0], 0.6f);
            soloL.setPosition(k[0], 0.6f);
            pairR.setPosition(k[1], 0.3f);
            soloR.setPosition(k[1], 0.3f);
        }
        for (int done = 0; done < 512; done += 64) {
            // Paired and single filters must get the same number of setPosition calls, since each
            // call can move the knob.
            pairL.setPosition(k[0], 0.6f);
            soloL.setPosition(k[0], 0.6f);
            pairR.setPosition(k[1], 0.3f);
            soloR.setPosition(k[1], 0.3f);
            SweepFilter::processPair(pairL, pairR, l.data() + done, r.data() + done, 64);
            soloL.processBlock(sl.data() + done, 64);
            soloR.processBlock(sr.data() + done, 64);
        }
        EXPECT_EQ(l, sl) << k[0] << " " << k[1];
        EXPECT_EQ(r, sr) << k[0] << " " << k[1];
        modes.insert(pairL.mode);
        modes.insert(pairR.mode);
        EXPECT_EQ(pairL.lowStage.band1, soloL.lowStage.band1);
        EXPECT_EQ(pairR.highStage.low1, soloR.highStage.low1);
    }
    // Makes sure the knob table still reaches all four modes; after a change to it, the
    // comparisons above could pass with a mode left out.
    EXPECT_EQ(modes, (std::set<int>{0, 1, 2, 3}));
}

} // namespace
