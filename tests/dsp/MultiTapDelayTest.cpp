/*
 * Feeds blocks of 32 samples through a multi-tap delay, a gate envelope and a peak follower, and
 * checks a logarithmic interpolator that works on single values. The block processors keep their
 * state between calls, so each expected value depends on the number of blocks sent before it. Most
 * expectations are worked out by hand from sample counts or coefficient formulas; the multi-tap
 * sum is checked against a direct sum over the whole input.
 */
#include "GateEnvelope.h"
#include "LogInterpolator.h"
#include "MultiTapDelay.h"
#include "PeakHoldFollower.h"
#include "SignalBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Each sample gets its own value, so a delay wrong by a single sample cannot pass.
void fillRamp(SignalBlock& b, float start)
{
    for (int i = 0; i < 32; ++i)
        b.data[i] = start + static_cast<float>(i);
}

} // namespace

TEST(MultiTapDelay, SingleTapDelays)
{
    MultiTapDelay d;
    ASSERT_TRUE(d.allocate(128));
    d.clear();
    const int32_t zero[1] = {0};
    const float one[1] = {1.0f};
    d.setTaps(1, zero, one);
    SignalBlock in, out;
    fillRamp(in, 1.0f);
    d.process(out, in);
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(out.data[i], in.data[i]);

    // One whole block back: the output is the first ramp, 1 to 32, while the new input starts at
    // 100.
    const int32_t previous[1] = {32};
    d.setTaps(1, previous, one);
    fillRamp(in, 100.0f);
    d.process(out, in);
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(out.data[i], 1.0f + static_cast<float>(i));

    // A delay equal to the ring size acts like a delay of 0.
    const int32_t whole[1] = {128};
    // In a ring of 128, the position 128 samples back is the slot the current block has just been
    // written to.
    d.setTaps(1, whole, one);
    fillRamp(in, 200.0f);
    d.process(out, in);
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(out.data[i], in.data[i]);
}

TEST(MultiTapDelay, TapsSumAndWrapAroundTheRing)
{
    MultiTapDelay d;
    ASSERT_TRUE(d.allocate(128));
    d.clear();
    // The longest delay a ring keeps is its size less one block.
    const int32_t delays[3] = {5, 40, 96};
    const float gains[3] = {0.5f, -1.0f, 2.0f};
    d.setTaps(3, delays, gains);
    std::vector<float> x, y;
    SignalBlock in, out;
    // Ten blocks are 320 samples, so the write position goes round the ring of 128 two and a half
    // times.
    for (int b = 0; b < 10; ++b) {
        for (int i = 0; i < 32; ++i)
            in.data[i] = std::sin(0.37f * static_cast<float>(b * 32 + i)) + 0.1f * b;
        x.insert(x.end(), in.data, in.data + 32);
        d.process(out, in);
        y.insert(y.end(), out.data, out.data + 32);
    }
    for (size_t n = 0; n < y.size(); ++n) {
        float ref = 0.0f;
        // Taps reaching back before the first input add nothing, which is why the ring is cleared
        // at the start. At n = 50 the sum is 0.5 * x[45] - x[10], and the 96-sample tap is still
        // silent.
        for (int j = 0; j < 3; ++j)
            if (n >= static_cast<size_t>(delays[j]))
                ref += gains[j] * x[n - delays[j]];
        EXPECT_NEAR(y[n], ref, 1e-5f) << n;
    }
    // The delay counts back from the end of the last block written, so with 320 samples sent this
    // reads x[280] to x[311].
    d.readDelayed(out, 40);
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(out.data[i], x[x.size() - 40 + i]);
}

TEST(MultiTapDelay, ReallocationReplacesTheRingAndOddSizesAreRounded)
{
    MultiTapDelay d;
    ASSERT_TRUE(d.allocate(100));
    EXPECT_EQ(d.ringSize, 128);
    ASSERT_TRUE(d.allocate(10));
    EXPECT_EQ(d.ringSize, 32);
    ASSERT_TRUE(d.allocate(131072));
    EXPECT_EQ(d.ringSize, 131072);
    // The leak checker of the sanitizer build reports a ring that is not freed.
    d.release();
    EXPECT_EQ(d.ring, nullptr);
    d.release();
    SignalBlock in, out;
    blockFill(in, 1);
    // Filled beforehand so that a process which returned without writing would be noticed.
    blockFill(out, 1);
    d.process(out, in); // no ring: silence
    EXPECT_FLOAT_EQ(out.data[0], 0.0f);

    // More taps than the 32 that fit, to show that the count is limited at both ends; a negative
    // count becomes 0.
    int32_t delays[40];
    float gains[40];
    for (int i = 0; i < 40; ++i) {
        delays[i] = 0;
        gains[i] = 1.0f;
    }
    d.setTaps(40, delays, gains);
    EXPECT_EQ(d.tapCount, 32);
    d.setTaps(-1, delays, gains);
    EXPECT_EQ(d.tapCount, 0);
}

TEST(MultiTapDelay, SmallSetters)
{
    DelayLengthSetting length;
    length.offset = 9;
    setDefaultLength(length);
    EXPECT_EQ(length.length, 661500);
    EXPECT_EQ(length.offset, 0);
    TimeCountSetting tc;
    setTimeAndCount(tc, 2.0f, 7);
    EXPECT_FLOAT_EQ(tc.time, 2.0f);
    EXPECT_EQ(tc.count, 7);
    EXPECT_FLOAT_EQ(tc.rate, 5.0f);
}

TEST(GateEnvelope, DefaultsAndHoldThenRelease)
{
    GateEnvelope g;
    EXPECT_NEAR(g.threshold, 0.0031623f, 1e-7f);
    EXPECT_NEAR(g.attackCoef, 0.0991582f, 1e-6f);
    EXPECT_NEAR(g.releaseCoef, 0.999478f, 1e-6f);
    EXPECT_EQ(g.holdSamples, 4410);
    g.reset();
    // The quiet block is never filled: the test relies on a new SignalBlock holding zeros.
    SignalBlock loud, quiet, out;
    blockFill(loud, 1);
    g.process(out, loud);
    EXPECT_NEAR(out.data[0], 0.0991582f, 1e-6f);
    EXPECT_GT(out.data[31], out.data[0]);
    // 137 quiet blocks stay open; the 138th starts the release.
    for (int k = 1; k <= 137; ++k) {
        const float before = g.getGain();
        g.process(out, quiet);
        EXPECT_GE(out.data[31], before) << k;
    }
    const float open = g.getGain();
    g.process(out, quiet);
    EXPECT_NEAR(out.data[0], open * g.releaseCoef, 1e-7f);
    // Released far enough, the gain snaps to 0.
    for (int k = 0; k < 2000; ++k)
        g.process(out, quiet);
    // Decay alone would leave about 3e-15 of the gain after 64000 samples, so an exact zero needs
    // the snap.
    EXPECT_FLOAT_EQ(g.getGain(), 0.0f);

    g.setThresholdDb(-20.0f);
    EXPECT_NEAR(g.threshold, 0.1f, 1e-6f);
    g.setHoldTime(0.5f);
    EXPECT_EQ(g.holdSamples, 22050);
    // The hold is kept as a time: 0.5 s is 22050 samples before the change and 24000 after.
    g.setSampleRate(48000.0f);
    EXPECT_EQ(g.holdSamples, 24000);
    // The gain falls to a hundredth in 0.2 s, which is 9600 samples at this rate.
    EXPECT_NEAR(g.releaseCoef, std::pow(10.0f, -2.0f / (0.2f * 48000.0f)), 1e-7f);
}

TEST(GateEnvelope, LongSilenceKeepsTheCounterBounded)
{
    GateEnvelope g;
    SignalBlock quiet, out;
    for (int k = 0; k < 100000; ++k)
        g.process(out, quiet);
    EXPECT_LE(g.holdCounter, g.holdSamples + 32);
}

TEST(PeakHoldFollower, HoldsPeaksThenReleases)
{
    PeakHoldFollower p;
    EXPECT_EQ(p.holdSamples, 441);
    EXPECT_NEAR(p.releaseCoef, std::pow(10.0, -2.0 / 4410.0), 1e-7);
    // Without the smoothing the held level is visible directly.
    p.smoothing.setFlat();
    SignalBlock in, out;
    in.data[3] = -0.8f;
    p.process(out, in);
    EXPECT_FLOAT_EQ(out.data[2], 0.0f);
    for (int i = 3; i < 32; ++i)
        EXPECT_FLOAT_EQ(out.data[i], 0.8f);
    SignalBlock silent;
    for (int k = 0; k < 12; ++k)
        p.process(out, silent);
    // 441 held samples after sample 3: held through sample 444.
    EXPECT_FLOAT_EQ(p.heldLevel, 0.8f);
    // The 13 blocks so far end at sample 415. This one covers 416 to 447, so the release begins
    // inside it, at sample 445.
    p.process(out, silent);
    EXPECT_LT(p.heldLevel, 0.8f);

    PeakHoldFollower s;
    blockFill(in, 1);
    for (int k = 0; k < 50; ++k)
        s.process(out, in);
    EXPECT_NEAR(out.data[31], 1.0f, 1e-3f);
    s.setSampleRate(48000.0f);
    EXPECT_EQ(s.holdSamples, 480);
    EXPECT_FLOAT_EQ(s.smoothing.sampleRate, 48000.0f);
}

TEST(LogInterpolator, InterpolatesInTheLogDomain)
{
    LogInterpolator l;
    l.setEndValue(0, 0.0f);
    // The logarithm of 0 has no finite value, so the end point stops at -4, the level of 0.0001.
    EXPECT_FLOAT_EQ(l.end[0], -4.0f);
    l.setEndValue(0, 0.01f);
    l.setEndValue(1, 1.0f);
    l.setPosition(0.5f);
    EXPECT_NEAR(l.value, 0.1f, 1e-6f);
    l.setEndDb(1, 20.0f);
    // The end points are now -2 and 1, so halfway is -0.5. The value follows the new end point
    // without another setPosition.
    EXPECT_NEAR(l.value, std::pow(10.0f, -0.5f), 1e-6f);
    l.setPosition(1.0f);
    EXPECT_NEAR(l.value, 10.0f, 1e-5f);
}
