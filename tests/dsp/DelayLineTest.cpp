/*
 * Checks ring-buffer delay lines: combs, allpasses, fixed and moving taps, modulated and filtered
 * loops, reverse playback, and the helpers that choose lengths. The usual order is setDelay(),
 * clear(), then blocks of 32 samples; clear() puts the write index ahead of the read index by the
 * delay, and both then advance together under the ring's mask. Impulses show where echoes fall and
 * how loud they are, while with a ramp each output value tells which sample was read.
 */
#include "DelayLine.h"
#include "SignalBlock.h"
#include "VectorIir.h"
#include "WaveShaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Runs `blocks` blocks through `step`, an impulse at the first sample, and
// returns the whole output.
template <typename Step>
std::vector<float> impulseResponse(int blocks, Step step)
{
    // Only data[0] is set, so this relies on a new SignalBlock holding zeros. The impulse is
    // removed after the first step; otherwise each block would start with another one. The result
    // has blocks x 32 samples.
    std::vector<float> out;
    SignalBlock in, o;
    in.data[0] = 1.0f;
    for (int b = 0; b < blocks; ++b) {
        step(o.data, in.data);
        in.data[0] = 0.0f;
        out.insert(out.end(), o.data, o.data + 32);
    }
    return out;
}

} // namespace

TEST(DelayLine, SizeIsAPowerOfTwoAndDelayHalfOfIt)
{
    // Exact powers of two stay as they are, others round up, and zero or negative lengths give a
    // ring of one sample. For size 1 the mask, the delay and the write index are all 0.
    struct Case { int32_t length, size; } cases[] = {{1000, 1024}, {1024, 1024}, {1, 1}, {0, 1}, {-5, 1}, {3, 4}};
    for (const Case& c : cases) {
        DelayLine d(c.length);
        EXPECT_EQ(d.size, c.size) << c.length;
        EXPECT_EQ(d.mask, c.size - 1);
        EXPECT_EQ(d.delay, c.size / 2);
        EXPECT_EQ(d.writeIndex, c.size / 2);
        EXPECT_EQ(d.readIndex, 0);
        EXPECT_EQ(d.pendingDelay, -1);
        EXPECT_EQ(d.primed, 0);
        EXPECT_FLOAT_EQ(d.feedback, 0.5f);
        EXPECT_TRUE(d.ok());
        EXPECT_EQ(d.buffer2, nullptr);
    }
    DelayLine two(100, true);
    EXPECT_NE(two.buffer2, nullptr);
    EXPECT_EQ(nextPowerOfTwo(1000), 1024);
    EXPECT_EQ(nextPowerOfTwo(-3), 1);
}

TEST(DelayLine, SetDelayIsLimitedToTheRing)
{
    DelayLine d(4096);
    // The limit is size - 1 because a delay equal to the size would wrap to 0: (w - 4096) & 4095
    // is w again.
    d.setDelay(5000);
    EXPECT_EQ(d.delay, 4095);
    d.setDelay(-20);
    EXPECT_EQ(d.delay, 0);
    // Before the first clear only the delay changes.
    EXPECT_EQ(d.readIndex, 0);
    // clear() starts reading at 0 and writing at the delay, so the gap between the two indexes is
    // the delay.
    d.setDelay(300);
    d.clear();
    EXPECT_EQ(d.writeIndex, 300);
    EXPECT_EQ(d.readIndex, 0);
}

TEST(DelayLine, GrowingTheDelayZeroesTheStaleSpan)
{
    DelayLine d(1024);
    d.setDelay(100);
    d.clear();
    // Fill the whole ring with ones through the comb (feedback 0).
    d.feedback = 0.0f;
    SignalBlock ones, out;
    blockFill(ones, 1);
    // 64 blocks are 2048 samples, exactly two laps of the ring, so the write index is back at 100
    // and the read index at 0.
    for (int i = 0; i < 64; ++i)
        d.processComb(out.data, ones.data);
    for (int i = 0; i < 1024; ++i)
        ASSERT_FLOAT_EQ(d.buffer[i], 1.0f);

    const int32_t oldRead = d.readIndex;
    d.setDelay(200);
    // Growing the delay moves the read index back from 0 to (0 - 100) & 1023 = 924; the write
    // index stays. Slots 924 to 1023 hold old samples that would be heard again, so those 100 are
    // zeroed.
    EXPECT_EQ(d.readIndex, (oldRead - 100) & 1023);
    int zeroes = 0;
    for (int i = 0; i < 1024; ++i)
        zeroes += d.buffer[i] == 0.0f;
    EXPECT_EQ(zeroes, 100);
    for (int k = 0; k < 100; ++k)
        EXPECT_FLOAT_EQ(d.buffer[(d.readIndex + k) & 1023], 0.0f);
    // The first slot past the new span was due to be read next and has to keep its sample.
    EXPECT_FLOAT_EQ(d.buffer[oldRead], 1.0f);

    // Shrinking zeroes nothing.
    d.setDelay(50);
    // Moving the read index forward to 100 - 50 = 50 only skips samples. The count is still the
    // 100 zeroes of the growth before.
    zeroes = 0;
    for (int i = 0; i < 1024; ++i)
        zeroes += d.buffer[i] == 0.0f;
    EXPECT_EQ(zeroes, 100);
    EXPECT_EQ(d.delay, 50);
    EXPECT_EQ(d.readIndex, (d.writeIndex - 50) & 1023);
}

TEST(DelayLine, CombRepeatsAtHalfAmplitude)
{
    DelayLine d(1024);
    d.setDelay(512);
    d.clear();
    // The comb puts out the delayed signal alone, so nothing appears at n = 0. Over 2048 samples
    // the echoes are 1 at 512, 0.5 at 1024 and 0.25 at 1536; the feedback first counts on the
    // second one.
    const std::vector<float> y = impulseResponse(64, [&](float* o, const float* i) { d.processComb(o, i); });
    for (size_t n = 0; n < y.size(); ++n) {
        if (n > 0 && n % 512 == 0)
            EXPECT_FLOAT_EQ(y[n], std::pow(0.5f, static_cast<float>(n / 512 - 1))) << n;
        else
            EXPECT_FLOAT_EQ(y[n], 0.0f) << n;
    }
}

TEST(DelayLine, AllpassMatchesTheSchroederRecurrence)
{
    DelayLine d(64);
    d.setDelay(37);
    d.feedback = 0.7f;
    d.clear();
    const std::vector<float> y = impulseResponse(40, [&](float* o, const float* i) { d.processAllpass(o, i); });
    // Reference: v[n] = x[n] + g y[n]; y[n] = v[n-37] - g x[n].
    std::vector<float> v(y.size(), 0.0f);
    // An allpass keeps the energy of its input, which is 1 for a unit impulse. Here y[0] = -0.7
    // gives 0.49, and the echoes 0.51, 0.357 and so on add the other 0.51. The 1280 samples hold
    // 34 echoes, enough for the tail to vanish.
    double energy = 0.0;
    for (size_t n = 0; n < y.size(); ++n) {
        const float x = n == 0 ? 1.0f : 0.0f;
        const float delayed = n >= 37 ? v[n - 37] : 0.0f;
        const float ref = delayed - 0.7f * x;
        v[n] = ref * 0.7f + x;
        EXPECT_FLOAT_EQ(y[n], ref) << n;
        energy += static_cast<double>(y[n]) * y[n];
    }
    EXPECT_NEAR(energy, 1.0, 1e-4);
}

// The block loops against the per-sample ring recurrence written with masked
// indexes, exactly, for rings shorter and longer than a block and delays
// that make a block read what it wrote itself.
TEST(DelayLine, BlockLoopsMatchTheMaskedRecurrenceExactly)
{
    const int32_t sizes[] = {16, 64, 1024};
    // A delay of 700 does not fit the two smaller rings and is limited to 15 and 63 there.
    const int32_t delays[] = {0, 5, 31, 33, 700};
    for (int32_t length : sizes) {
        for (int32_t delaySamples : delays) {
            for (int kind = 0; kind < 4; ++kind) {
                SCOPED_TRACE(::testing::Message() << "size " << length << " delay " << delaySamples << " kind " << kind);
                DelayLine d(length);
                d.feedback = 0.6f;
                d.setDelay(delaySamples);
                d.clear();
                // The reference ring starts silent, as the line does after clear(), and takes over
                // its indexes, so both sides run from the same state.
                std::vector<float> ring((size_t)d.size, 0.0f);
                int32_t r = d.readIndex, w = d.writeIndex;
                const int32_t m = d.mask;
                for (int b = 0; b < 9; ++b) {
                    float in[32], out[32], want[32];
                    for (int i = 0; i < 32; ++i)
                        in[i] = std::sin(0.37f * (float)(b * 32 + i)) + 0.001f * (float)i;
                    // A sample the block loop failed to write would keep this 0.5 and differ from
                    // the reference.
                    std::fill(out, out + 32, 0.5f);
                    std::copy(out, out + 32, want);
                    if (kind == 0) {
                        d.processComb(out, in);
                        for (int i = 0; i < 32; ++i) {
                            // Reading before writing matters at delay 0, where both indexes name
                            // the same slot: the read gets the sample from a full lap ago, so in a
                            // ring of 16 it acts as a delay of 16.
                            want[i] = ring[(size_t)r];
                            ring[(size_t)w] = want[i] * 0.6f + in[i];
                            r = (r + 1) & m;
                            w = (w + 1) & m;
                        }
                    } else if (kind == 1) {
                        d.processAllpass(out, in);
                        for (int i = 0; i < 32; ++i) {
                            want[i] = ring[(size_t)r] - 0.6f * in[i];
                            ring[(size_t)w] = want[i] * 0.6f + in[i];
                            r = (r + 1) & m;
                            w = (w + 1) & m;
                        }
                    } else if (kind == 2) {
                        d.readWriteBlock(out, in);
                        // Here the whole block is read before any of it is written, unlike the
                        // comb and allpass, so a delay of 5 does not return samples of the same
                        // block. In a ring of 16 the read wraps, and the second half of the output
                        // repeats the first.
                        for (int i = 0; i < 32; ++i)
                            want[i] = ring[(size_t)((r + i) & m)];
                        // In a ring of 16 the last 16 inputs overwrite the first 16.
                        for (int i = 0; i < 32; ++i)
                            ring[(size_t)((w + i) & m)] = in[i];
                        r = (r + 32) & m;
                        w = (w + 32) & m;
                    } else {
                        d.writeBlock(in);
                        for (int i = 0; i < 32; ++i)
                            ring[(size_t)((w + i) & m)] = in[i];
                        r = (r + 32) & m;
                        w = (w + 32) & m;
                        // Over the nine blocks this gives 0, 7, 14, 21, 28, 35, 2, 9 and 16
                        // samples of extra delay.
                        const int32_t extra = (b * 7) % 40;
                        d.readTap(out, extra);
                        // The tap covers the 32 samples that end extra samples before the write
                        // index, which has already moved past the new block. In the small ring the
                        // sum can go negative; the mask brings it back into range.
                        for (int i = 0; i < 32; ++i)
                            want[i] = ring[(size_t)((w + d.size - extra - 32 + i) & m)];
                        float added[32];
                        std::copy(want, want + 32, added);
                        d.readTapAdd(added, extra + 3, 0.25f);
                        for (int i = 0; i < 32; ++i)
                            ASSERT_EQ(added[i], want[i] + ring[(size_t)((w + d.size - extra - 3 - 32 + i) & m)] * 0.25f)
                                << "block " << b << " sample " << i;
                    }
                    for (int i = 0; i < 32; ++i)
                        ASSERT_EQ(out[i], want[i]) << "block " << b << " sample " << i;
                    ASSERT_EQ(d.readIndex, r);
                    ASSERT_EQ(d.writeIndex, w);
                    // Comparing the whole ring after each block also catches writes that land in
                    // the wrong slot before they can be heard.
                    for (int32_t k = 0; k < d.size; ++k)
                        ASSERT_EQ(d.buffer[k], ring[(size_t)k]) << "block " << b << " ring " << k;
                }
            }
        }
    }
}

TEST(DelayLine, BlockReadWriteAndTaps)
{
    DelayLine d(256);
    d.setDelay(64);
    d.clear();
    SignalBlock in, out;
    // The ramp starts at 1, so a real sample can't be taken for the silence of an empty ring. A
    // delay of 64 makes the first two blocks silent and returns each input two blocks later.
    for (int b = 0; b < 4; ++b) {
        for (int i = 0; i < 32; ++i)
            in.data[i] = static_cast<float>(b * 32 + i + 1);
        d.readWriteBlock(out.data, in.data);
        for (int i = 0; i < 32; ++i)
            EXPECT_FLOAT_EQ(out.data[i], b < 2 ? 0.0f : static_cast<float>((b - 2) * 32 + i + 1));
    }
    // The last 32 samples written, and an earlier stretch.
    d.readTap(out.data, 0);
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(out.data[i], static_cast<float>(96 + i + 1));
    d.readTapScaled(out.data, 10, 2.0f);
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(out.data[i], 2.0f * static_cast<float>(86 + i + 1));
    // Adding the same stretch with -2 cancels the scaled read before it, which shows that both
    // taps address the same samples.
    d.readTapAdd(out.data, 10, -2.0f);
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(out.data[i], 0.0f);

    d.writeBlock(in.data);
    // writeBlock() moves the read index too, though nothing was read: five blocks so far make 160,
    // and the write index stays 64 ahead.
    EXPECT_EQ(d.readIndex, 160);
    EXPECT_EQ(d.writeIndex, (64 + 160) & 255);
}

TEST(DelayLine, MovingTapsInterpolateBetweenFixedDelays)
{
    DelayLine d(512);
    d.clear();
    // A ramp makes interpolation exact for both kernels.
    SignalBlock in, out;
    for (int b = 0; b < 8; ++b) {
        for (int i = 0; i < 32; ++i)
            in.data[i] = static_cast<float>(b * 32 + i);
        d.writeBlock(in.data);
    }
    // Latest sample written: 255 at index writeIndex - 1.
    int32_t pos = d.readTapLinear(out.data, 10 * 8192, 10.0f, 1.0f);
    EXPECT_EQ(pos, 10 * 8192);
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(out.data[i], static_cast<float>(224 + i - 10)) << i;
    // The cubic tap lies three samples further back than the linear one, 221 instead of 224, so
    // swapping the kernels shifts the delay. Sample 0 is 2 x 210.5 = 421.
    pos = d.readTapCubic(out.data, static_cast<int32_t>(10.5f * 8192), 10.5f, 2.0f);
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(out.data[i], 2.0f * (221.0f + i - 10.0f - 0.5f), 1e-3f) << i;
    // A moving delay advances by whole 32nds of the difference.
    pos = d.readTapCubic(out.data, 0, 1.0f, 1.0f);
    // From 0 to a delay of 1 the step is 8192 / 32 = 256 per sample, which arrives exactly after
    // 32 samples.
    EXPECT_EQ(pos, 8192);
    pos = d.readTapLinearAdd(out.data, 8192, 1.0f, 0.0f);
    EXPECT_EQ(pos, 8192);
}

TEST(DelayLine, PerSampleDelayReadsFractionally)
{
    DelayLine d(128);
    d.feedback = 0.0f;
    d.clear();
    SignalBlock in, out, delays;
    for (int i = 0; i < 32; ++i) {
        in.data[i] = static_cast<float>(i);
        delays.data[i] = 0.0f;
    }
    // This block only fills the ring with 0 to 31, the history that the fractional reads below
    // start from.
    d.processPerSampleDelay(out.data, in.data, delays.data);
    for (int i = 0; i < 32; ++i) {
        in.data[i] = static_cast<float>(32 + i);
        delays.data[i] = 20.25f;
    }
    d.processPerSampleDelay(out.data, in.data, delays.data);
    // Delay d from the write index: sample n reads x[n - d] (d >= 1 here).
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(out.data[i], static_cast<float>(32 + i) - 20.25f, 1e-4f) << i;
}

TEST(DelayLine, ModulatedDelayGlidesToTheNewDelay)
{
    ModulatedDelayLine d(256);
    d.feedback = 0.0f;
    // This position counts 4096 per sample, not the 8192 of the taps. Starting it at the requested
    // delay avoids a glide in the first block.
    d.modulatedDelay = 25 * 4096;
    d.clear();
    SignalBlock in, out;
    float t = 0.0f;
    for (int b = 0; b < 8; ++b) {
        for (int i = 0; i < 32; ++i)
            in.data[i] = t++;
        d.process(out.data, in.data, 25.0f);
    }
    // A steady delay of 25 reads the ramp 25 samples back.
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(out.data[i], in.data[i] - 25.0f);
    for (int i = 0; i < 32; ++i)
        in.data[i] = t++;
    // The glide from 25 to 29 adds 4 x 4096 / 32 = 512 per sample, an eighth of a sample. The last
    // output still uses 28.875; 29 is reached for the next block.
    d.process(out.data, in.data, 29.0f);
    EXPECT_EQ(d.modulatedDelay, 29 * 4096);
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(out.data[i], in.data[i] - (25.0f + 4.0f * i / 32.0f), 1e-3f) << i;
}

TEST(DelayLine, FilteredDelayRunsTheLoopFilter)
{
    FilteredDelayLine d(64);
    d.feedback = 0.5f;
    d.modulatedDelay = 20 * 4096;
    d.loopFilter.b0 = 0.5f; // a plain gain of one half
    d.clear();
    const std::vector<float> y =
        impulseResponse(4, [&](float* o, const float* i) { d.process(o, i, 20.0f); });
    // The output is taken after the loop filter, so the first echo is already halved. The second
    // passes the filter, the feedback and the filter again: 0.5 x 0.5 x 0.5 = 0.125.
    EXPECT_FLOAT_EQ(y[20], 0.5f);
    EXPECT_FLOAT_EQ(y[40], 0.5f * 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(y[19], 0.0f);
}

TEST(DelayLine, ReverseModePlaysSegmentsBackwards)
{
    DelayLine d(64, true);
    d.setDelay(32);
    d.clear();
    d.setReverse(true);
    EXPECT_EQ(d.segmentLength[0], 32);
    EXPECT_EQ(d.writeIndex, 0);
    // A later delay waits for the next segment.
    d.setDelay(16);
    EXPECT_EQ(d.pendingDelay, 16);
    EXPECT_EQ(d.delay, 32);
    // Cancels the waiting change, so that the next segment is still 32 samples long and fits one
    // block.
    d.pendingDelay = -1;

    Biquad flat;
    SignalBlock in, out;
    for (int i = 0; i < 32; ++i)
        in.data[i] = static_cast<float>(i + 1);
    d.processReverse(out.data, in.data, flat, 0.0f);
    // The first segment plays the (silent) other buffer; this one is recorded backwards.
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(d.buffer2[31 - i], static_cast<float>(i + 1));
    for (int i = 0; i < 32; ++i)
        in.data[i] = 0.0f;
    d.processReverse(out.data, in.data, flat, 0.0f);
    // F = 32 / 16 = 2: fades over the first and last two samples.
    EXPECT_FLOAT_EQ(out.data[0], 0.0f);
    // The recorded value 31 at half gain gives 15.5.
    EXPECT_FLOAT_EQ(out.data[1], 0.5f * 31.0f);
    for (int i = 2; i < 30; ++i)
        EXPECT_FLOAT_EQ(out.data[i], static_cast<float>(32 - i)) << i;
    EXPECT_FLOAT_EQ(out.data[30], 2.0f);
    // The last recorded value, 1, comes out at a quarter, while the 2 before it is still whole.
    EXPECT_FLOAT_EQ(out.data[31], 0.5f * (0.5f * 1.0f));
    d.setReverse(false);
    EXPECT_EQ(d.reverseMode, 0);
}

TEST(DelayLine, ReverseShapedRecordsTheProcessedSignal)
{
    DelayLine d(64, true);
    d.setDelay(32);
    d.clear();
    d.setReverse(true);
    Biquad flat;
    WaveShaper clip;
    // The clipper's limits are 10 and -10, so the ramp reaches the cap at sample 12 and stays
    // there.
    clip.setCurve(0, 10.0f, -10.0f, 0.0f, 0.0f);
    alignas(16) VectorFirstOrder pipe;
    const float pass[3] = {1.0f, 0.0f, 0.0f};
    // Each lane passes its input unchanged, so the three leading zeros come from the pipeline
    // alone.
    for (int lane = 0; lane < 4; ++lane)
        pipe.setFirstOrderLane(lane, pass);
    SignalBlock in, out;
    for (int i = 0; i < 32; ++i)
        in.data[i] = static_cast<float>(i + 1);
    d.processReverseShaped(out.data, in.data, flat, clip, pipe, 0.0f);
    // The pipeline delays by three samples and the clipper caps at 10.
    for (int i = 0; i < 32; ++i) {
        const float expected = i < 3 ? 0.0f : std::min(10.0f, static_cast<float>(i - 2));
        EXPECT_FLOAT_EQ(d.buffer2[31 - i], expected) << i;
    }
}

TEST(DelayLine, TooShortReverseSegmentsAreSilentAndSafe)
{
    DelayLine d(8, true);
    d.setDelay(1);
    d.clear();
    d.setReverse(true);
    Biquad flat;
    SignalBlock in, out;
    blockFill(in, 1);
    d.processReverse(out.data, in.data, flat, 0.5f);
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(out.data[i], 0.0f);
    DelayLine single(64);
    single.setDelay(32);
    single.clear();
    single.setReverse(true);
    // The ones make sure that the zero checked below was written by the call; a line without a
    // second buffer has to silence the output, not leave it alone.
    blockFill(out, 1);
    single.processReverse(out.data, in.data, flat, 0.5f); // no second buffer
    EXPECT_FLOAT_EQ(out.data[7], 0.0f);
}

TEST(DelayLine, CoprimeLengths)
{
    // 1001 = 7 x 11 x 13, 1003 = 17 x 59, 1005 = 5 x 201 and 1007 = 19 x 53 are passed over.
    EXPECT_EQ(nextCoprimeLength(1000), 1009u);
    // Requests below 101 are raised to it, and 101 itself comes back unchanged.
    EXPECT_EQ(nextCoprimeLength(7), 101u);
    EXPECT_EQ(nextCoprimeLength(9998), 10001u);
    EXPECT_EQ(nextCoprimeLength(101), 101u);
    EXPECT_TRUE(hasSmallFactor(1001));
    // A small prime counts as its own factor.
    EXPECT_TRUE(hasSmallFactor(97));
    EXPECT_FALSE(hasSmallFactor(1009));
    EXPECT_FALSE(hasSmallFactor(2));
    // This value does not fit a signed 32-bit integer, so the argument has to stay unsigned.
    EXPECT_FALSE(hasSmallFactor(4294967291u)); // the largest 32-bit prime
}
