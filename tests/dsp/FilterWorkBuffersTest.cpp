/*
 * Tests a two-to-one decimator built from two allpass paths whose outputs are summed. Its four
 * buffers are sliding windows: the position moves down two places per output frame, and at the
 * bottom the recent history is copied back to the top. The tests compare it with a plain reference
 * without sliding windows, then measure its frequency response with tones and a sweep. A record
 * needs init before it decimates, and filter state runs on from one call to the next.
 */
#include "FilterWorkBuffers.h"
#include "ReferenceDecimator.h"
#include "TestSupport.h"
#include "ToneMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using brastel::test::AllocationCounter;
using brastel::test::haveTool;
using brastel::test::makeTempDir;

using tonemeasure::uniformNoise;

namespace {

// Decimates a mono signal (the same on both channels) in chunks of `frames` outputs.
std::vector<float> decimateAll(FilterWorkBuffers& d, const std::vector<float>& x, int frames, float gain) {
    std::vector<float> left(x.size() / 2), right(x.size() / 2);
    // Two inputs make one output. Inputs that don't fill a last chunk are left out, and their
    // outputs stay 0, so callers have to compare no further than the last full chunk.
    for (size_t i = 0; i + 2 * frames <= x.size(); i += 2 * frames)
        d.decimate(x.data() + i, x.data() + i, 0, left.data() + i / 2, right.data() + i / 2, frames, 1, gain);
    for (size_t i = 0; i < left.size(); ++i)
        EXPECT_EQ(left[i], right[i]);
    return left;
}

} // namespace

// The 20 history samples sit above the restart position: 180 + 20 = 200, the buffer size. Work
// starts at the top and runs downwards.
TEST(FilterWorkBuffers, InitSetsTheSlidingLayout) {
    FilterWorkBuffers d;
    ASSERT_TRUE(d.init());
    EXPECT_EQ(d.history, 20);
    EXPECT_EQ(d.size, 200);
    EXPECT_EQ(d.slideTo, 180);
    EXPECT_EQ(d.restart, 180);
    EXPECT_EQ(d.position, 180);
    for (float* b : {d.pathA0, d.pathA1, d.pathB0, d.pathB1})
        for (int i = 0; i < d.size; ++i)
            ASSERT_EQ(b[i], 0.0f);
}

// A gain of 0.25 is therefore unity at DC, which is why the response tests use it.
TEST(FilterWorkBuffers, ConstantInputSettlesAtFourTimesTheGain) {
    for (float gain : {0.25f, 0.5f, 1.0f}) {
        FilterWorkBuffers d;
        ASSERT_TRUE(d.init());
        std::vector<float> ones(2 * 2000, 1.0f);
        const std::vector<float> y = decimateAll(d, ones, 100, gain);
        EXPECT_NEAR(y.back(), 4.0f * gain, 1e-5f) << gain;
    }
}

TEST(FilterWorkBuffers, SlidesKeepTheFilterSeamless) {
    const std::vector<float> x = uniformNoise(2 * 1200, 7);
    ReferenceDecimator plain;
    std::vector<float> expected(x.size() / 2);
    // The reference takes 0.5 where decimate takes 0.25: it sums two unity paths, so half is unity
    // there.
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = plain.step(x[2 * i], x[2 * i + 1], 0.5f);
    // One call of 200 frames slides every buffer twice and leaves the position at 140.
    FilterWorkBuffers whole;
    ASSERT_TRUE(whole.init());
    std::vector<float> left(200), right(200);
    whole.decimate(x.data(), x.data(), 0, left.data(), right.data(), 200, 1, 0.25f);
    // From 180, 90 frames at two places each reach 0 and cause a slide. 200 frames are 90 + 90 +
    // 20, and the last 20 leave 180 - 40 = 140.
    EXPECT_EQ(whole.position, 140);
    for (int i = 0; i < 200; ++i)
        ASSERT_NEAR(left[i], expected[i], 1e-6f) << i;
    // Chunk sizes that end on and around the slide points give the same signal.
    for (int frames : {1, 3, 90, 91, 200, 600}) {
        FilterWorkBuffers d;
        ASSERT_TRUE(d.init());
        const std::vector<float> y = decimateAll(d, x, frames, 0.25f);
        // With 91 frames per chunk, 13 chunks fit and 1183 of the 1200 outputs are valid.
        const size_t done = (x.size() / 2) / frames * frames;
        for (size_t i = 0; i < done; ++i)
            ASSERT_NEAR(y[i], expected[i], 1e-6f) << frames << " " << i;
        EXPECT_GE(d.position, 0);
        EXPECT_LE(d.position, 180);
    }
}

TEST(FilterWorkBuffers, OffsetReadsBeforeTheInputPointers) {
    const std::vector<float> x = uniformNoise(512, 3);
    FilterWorkBuffers a, b;
    ASSERT_TRUE(a.init());
    ASSERT_TRUE(b.init());
    float la[100], ra[100], lb[100], rb[100];
    a.decimate(x.data(), x.data() + 256, 0, la, ra, 100, 1, 0.25f);
    // The offset is subtracted from both pointers, so b starts at the same samples as a.
    b.decimate(x.data() + 64, x.data() + 320, 64, lb, rb, 100, 1, 0.25f);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(la[i], lb[i]);
        EXPECT_EQ(ra[i], rb[i]);
    }
}

TEST(FilterWorkBuffers, AddModeAddsToTheOutputs) {
    const std::vector<float> x = uniformNoise(256, 11);
    FilterWorkBuffers store, add;
    ASSERT_TRUE(store.init());
    ASSERT_TRUE(add.init());
    // Nonzero starting values tell adding from storing: flag 1 overwrites the outputs, flag 0 adds
    // to them.
    std::vector<float> ls(128), rs(128), la(128, 0.5f), ra(128, -1.0f);
    store.decimate(x.data(), x.data(), 0, ls.data(), rs.data(), 128, 1, 0.25f);
    add.decimate(x.data(), x.data(), 0, la.data(), ra.data(), 128, 0, 0.25f);
    for (int i = 0; i < 128; ++i) {
        EXPECT_NEAR(la[i], ls[i] + 0.5f, 1e-6f);
        EXPECT_NEAR(ra[i], rs[i] - 1.0f, 1e-6f);
    }
}

TEST(FilterWorkBuffers, ClearSilencesWithoutMovingThePosition) {
    FilterWorkBuffers d;
    ASSERT_TRUE(d.init());
    const std::vector<float> x = uniformNoise(2 * 77, 5);
    float l[77], r[77];
    // 77 frames stop in mid-buffer, at 180 - 154 = 26, so a clear that also restarted the position
    // would be noticed.
    d.decimate(x.data(), x.data(), 0, l, r, 77, 1, 0.25f);
    const int position = d.position;
    EXPECT_NE(position, 180);
    d.clear();
    EXPECT_EQ(d.position, position);
    std::vector<float> zeros(2 * 300, 0.0f);
    // The outputs start at 1 so that zeros prove they were written. 300 frames also cross several
    // slides, which would bring up any history left behind.
    std::vector<float> lz(300, 1.0f), rz(300, 1.0f);
    d.decimate(zeros.data(), zeros.data(), 0, lz.data(), rz.data(), 300, 1, 0.25f);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(lz[i], 0.0f);
        ASSERT_EQ(rz[i], 0.0f);
    }
}

TEST(FilterWorkBuffers, OddLastInputSampleIsIgnored) {
    const std::vector<float> x = uniformNoise(9, 13);
    FilterWorkBuffers a, b;
    ASSERT_TRUE(a.init());
    ASSERT_TRUE(b.init());
    float outA[5] = {9, 9, 9, 9, 9}, outB[5] = {9, 9, 9, 9, 9};
    float* pa = outA;
    float* pb = outB;
    // Output pointers are taken by reference and advance by the outputs written: 9 / 2 gives 4,
    // and the fifth slot keeps its 9.
    a.decimateStore(x.data(), pa, 9, 0, 0.5f);
    b.decimateStore(x.data(), pb, 8, 0, 0.5f);
    EXPECT_EQ(pa, outA + 4);
    EXPECT_EQ(pb, outB + 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(outA[i], outB[i]);
    EXPECT_EQ(outA[4], 9.0f);
}

TEST(FilterWorkBuffers, AllpassChainIsOnePathOfTheDecimator) {
    float window[24] = {};
    ReferenceDecimator plain;
    const std::vector<float> x = uniformNoise(2, 1);
    // One sample on a zeroed window equals the first even sample of path B.
    const float chained = FilterWorkBuffers::allpassChain(window, FilterWorkBuffers::kPathB, x[0]);
    EXPECT_EQ(chained, ReferenceDecimator::chain(plain.b, FilterWorkBuffers::kPathB, x[0]));
}

TEST(FilterWorkBuffers, CopyFlushingDenormalsZeroesTinyValues) {
    // 1e-30 is still a normal float, as the smallest is about 1.18e-38, so the cut-off lies above
    // the denormal range. The sign of a tiny value doesn't matter.
    const float source[5] = {1.0f, -0.25f, 1e-30f, -1e-38f, 0.0f};
    float destination[5];
    copyFlushingDenormals(destination, source, 5);
    EXPECT_EQ(destination[0], 1.0f);
    EXPECT_EQ(destination[1], -0.25f);
    EXPECT_EQ(destination[2], 0.0f);
    EXPECT_EQ(destination[3], 0.0f);
    EXPECT_EQ(destination[4], 0.0f);
}

TEST(FilterWorkBuffers, ReleasedRecordDecimatesNothing) {
    FilterWorkBuffers d;
    float in[64] = {1.0f}, l[32], r[32];
    for (int i = 0; i < 32; ++i)
        l[i] = r[i] = 3.0f;
    // Before init and after release, decimate leaves the outputs untouched in both modes, and
    // clear may still be called.
    d.decimate(in, in, 0, l, r, 32, 1, 0.25f);
    ASSERT_TRUE(d.init());
    d.release();
    EXPECT_FALSE(d.isReady());
    d.decimate(in, in, 0, l, r, 32, 0, 0.25f);
    d.clear();
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(l[i], 3.0f);
        EXPECT_EQ(r[i], 3.0f);
    }
}

TEST(FilterWorkBuffers, DecimateDoesNotAllocate) {
    FilterWorkBuffers d;
    ASSERT_TRUE(d.init());
    const std::vector<float> x = uniformNoise(1024, 2);
    float l[512], r[512];
    AllocationCounter counter;
    d.decimate(x.data(), x.data(), 0, l, r, 512, 1, 0.25f);
    d.decimate(x.data(), x.data(), 0, l, r, 256, 0, 0.25f);
    EXPECT_EQ(counter.count(), 0u);
}

TEST(FilterWorkBuffers, MeasuredResponseMatchesTheDesignedPair) {
    if (!tonemeasure::haveScientificPython())
        GTEST_SKIP() << "python3-scipy is not installed";
    // Fractions of the input rate: the pass band, the edge and the stop band.
    const std::vector<double> freqs = {0.01, 0.1, 0.2, 0.24, 0.248, 0.252, 0.26, 0.3, 0.35, 0.4, 0.45, 0.49};
    const std::vector<double> designed = tonemeasure::halfbandDesignedResponse(
        FilterWorkBuffers::kPathA, 6, FilterWorkBuffers::kPathB, 6, freqs);
    ASSERT_EQ(designed.size(), freqs.size());
    // Takes the worst designed response from 0.26 upwards. The tones at 0.248 and 0.252 lie beside
    // the band edge at 0.25 and are left out of this limit.
    double designedStop = 0.0;
    for (size_t k = 0; k < freqs.size(); ++k)
        if (freqs[k] >= 0.26)
            designedStop = std::max(designedStop, designed[k]);
    for (size_t k = 0; k < freqs.size(); ++k) {
        const double f = freqs[k];
        const int n = 16384;
        std::vector<float> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = static_cast<float>(std::sin(2.0 * M_PI * f * i));
        FilterWorkBuffers d;
        ASSERT_TRUE(d.init());
        std::vector<float> y = decimateAll(d, x, 128, 0.25f);
        // Drops the first 2048 of 8192 outputs, where the filter is still settling and the
        // amplitude fit would be off.
        std::vector<float> tail(y.begin() + 2048, y.end());
        // The tone comes out at min(2f, 1 - 2f) cycles per output sample.
        const double out = f < 0.25 ? 2.0 * f : 1.0 - 2.0 * f;
        const double amp = tonemeasure::fitAmplitudes(tail, {out})[0];
        // 107 dB down is an amplitude near 4.5e-6, so the stop band needs the 2e-6 tolerance; the
        // 2e-4 used elsewhere would hide it.
        if (f >= 0.26) {
            // The stop band is rejected by the design's depth (about 107 dB).
            EXPECT_LT(amp, designedStop * 1.5 + 1e-6) << f;
            EXPECT_NEAR(amp, designed[k], 2e-6) << f;
        } else {
            EXPECT_NEAR(amp, designed[k], 2e-4) << f;
        }
    }
    EXPECT_LT(20.0 * std::log10(designedStop), -100.0);
}

TEST(FilterWorkBuffers, SoxSweepFindsTheHalfBandEdge) {
    if (!haveTool("sox") || !tonemeasure::haveScientificPython())
        GTEST_SKIP() << "sox or python3-numpy is not installed";
    const std::string dir = makeTempDir("decimator");
    const std::vector<float> sweep = tonemeasure::soxSweep(dir, 88200, 6.0, 10000, 40000, 0.5);
    ASSERT_EQ(sweep.size(), 88200u * 6u);
    FilterWorkBuffers d;
    ASSERT_TRUE(d.init());
    // The 529200 samples split into exactly 1800 chunks of 2 * 147, so the end of the sweep isn't
    // lost.
    const std::vector<float> y = decimateAll(d, sweep, 147, 0.25f);
    const double edge = tonemeasure::sweepEdge(dir, sweep, y, 88200, 10000, 40000, 2, false);
    // A power-complementary half-band pair is 3 dB down at a quarter of the input rate.
    EXPECT_NEAR(edge, 22050.0, 150.0);
}
