/*
 * Checks a sample-and-hold rate reducer that works in place on blocks; the arguments after the
 * length are amount, jitter and mix. A countdown sets when the next input sample is taken, held
 * keeps that sample, and a residual smooths each jump. All three carry over between calls, so a
 * signal may be cut into blocks anywhere.
 */
#include "RateReducer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// At scale 1 a sample's value is its own frame index, so a held value tells which frame it was
// taken from.
std::vector<float> ramp(int n, float scale = 1.0f) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = i * scale;
    return v;
}

TEST(RateReducer, ResetAndRate) {
    RateReducer r;
    r.countdown = 5.0f;
    r.held = 2.0f;
    r.reset();
    EXPECT_EQ(r.sampleRate, 44100.0f);
    EXPECT_EQ(r.countdown, 0.0f);
    EXPECT_EQ(r.held, 0.0f);
    EXPECT_EQ(r.residual.pending, 0);
    r.held = 3.0f;
    r.setSampleRate(48000.0f);
    EXPECT_EQ(r.sampleRate, 48000.0f);
    EXPECT_EQ(r.held, 0.0f);
}

TEST(RateReducer, AmountZeroLeavesTheBlockAndRemembersItsLastSample) {
    RateReducer r;
    r.countdown = 17.0f;
    std::vector<float> v = ramp(64, 0.01f), orig = v;
    // An amount as small as 0.0005 already counts as off: samples stay untouched, the old
    // countdown is dropped, and held follows the input so that a later hold starts from the latest
    // sample.
    r.process(v.data(), 64, 0.0005f, 0.0f, 1.0f);
    EXPECT_EQ(v, orig);
    EXPECT_EQ(r.held, orig.back());
    EXPECT_EQ(r.countdown, 0.0f);
    // An empty block has no last sample, so held must stay as it was.
    r.process(v.data(), 0, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(r.held, orig.back());
}

TEST(RateReducer, MixZeroGivesTheDryInput) {
    RateReducer r;
    std::vector<float> v = ramp(300, 0.001f), orig = v;
    r.process(v.data(), 300, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(v, orig);
}

TEST(RateReducer, FullAmountHoldsTwoHundredTwentyOneAndAHalfFrames) {
    RateReducer r;
    std::vector<float> v = ramp(1000);
    r.process(v.data(), 1000, 1.0f, 0.0f, 1.0f);
    // Jumps at frames 0, 221, 443, 664, 886: the half frame carries over.
    EXPECT_EQ(r.held, 886.0f);
    // Five holds of 221.5 frames end at 1107.5; after 1000 frames 107.5 remain.
    EXPECT_FLOAT_EQ(r.countdown, 107.5f);
    // Each jump starts at the previous held value and follows the band-limited step.
    const float* t = r.residual.stepTable().values;
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_FLOAT_EQ(v[221], 0.0f);
    // Table entry 64 belongs to one frame after the jump; 40 frames after it the step has settled.
    EXPECT_NEAR(v[222], 221.0f + (t[64] - 1.0f) * 221.0f, 1e-3);
    EXPECT_NEAR(v[221 + 40], 221.0f, 1e-4);
    EXPECT_NEAR(v[442], 221.0f, 1e-4);
}

TEST(RateReducer, HoldsRunAcrossBlocks) {
    RateReducer whole, split;
    std::vector<float> a = ramp(900), b = a;
    whole.process(a.data(), 900, 0.8f, 0.0f, 0.7f);
    // 900 is seven blocks of 128 and a last one of 4 frames.
    for (int i = 0; i < 900; i += 128)
        split.process(b.data() + i, std::min(128, 900 - i), 0.8f, 0.0f, 0.7f);
    EXPECT_EQ(a, b);
}

TEST(RateReducer, JitterOnlyForHoldsLongerThanTenFrames) {
    // amount^4 x 220.5 + 1 = 5 frames: jitter has no effect.
    const float shortAmount = std::pow(4.0f / 220.5f, 0.25f);
    RateReducer plain, jittered;
    std::vector<float> a = ramp(512), b = a;
    for (int i = 0; i < 512; i += 64) {
        plain.process(a.data() + i, 64, shortAmount, 0.0f, 1.0f);
        jittered.process(b.data() + i, 64, shortAmount, 1.0f, 1.0f);
    }
    EXPECT_EQ(a, b);

    // Here the hold is 0.6^4 x 220.5 + 1, about 29.6 frames, so jitter must show.
    RateReducer plainLong, jitteredLong;
    std::vector<float> c = ramp(4096), d = c;
    for (int i = 0; i < 4096; i += 64) {
        plainLong.process(c.data() + i, 64, 0.6f, 0.0f, 1.0f);
        jitteredLong.process(d.data() + i, 64, 0.6f, 1.0f, 1.0f);
    }
    EXPECT_NE(c, d);
}

} // namespace
