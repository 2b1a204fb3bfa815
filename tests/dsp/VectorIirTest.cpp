/*
 * Compares four-lane vector IIR cascades with scalar sections run one after another, and an FIR
 * filter with a directly computed convolution. The vector filters work in place on blocks of 32
 * samples and keep their state between blocks, so signals are fed block by block in order. Their
 * output trails the scalar result by three samples, which is why comparisons pair y[n] with
 * expected[n - 3]. The FIR cases also cover its window, its history and reloading a kernel.
 */
#include "Biquad.h"
#include "FirFilter.h"
#include "FirstOrder.h"
#include "SignalBlock.h"
#include "VectorIir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <vector>

namespace {

// Owners place the vector filters in aligned heap blocks.
template <typename T>
struct AlignedFilter {
    T* filter;
    // The filter is built by placement new in a block aligned to 16 bytes, the alignment that SSE
    // members such as y1 and u2 need.
    AlignedFilter() : filter(new (alignedAlloc(sizeof(T), 16)) T()) {}
    ~AlignedFilter()
    {
        // Placement new has no matching delete, so the destructor is called by hand before the
        // memory goes back to its allocator.
        filter->~T();
        alignedFree(filter);
    }
    T* operator->() { return filter; }
};

// Filters a copy, so the caller's input stays available for the reference. Samples after the last
// full block of 32 come back unfiltered; the callers pass multiples of 32. State is not reset
// here, so a second call continues from the first.
std::vector<float> runVector(VectorIir& f, const std::vector<float>& x)
{
    std::vector<float> y(x);
    for (size_t b = 0; b + 32 <= y.size(); b += 32)
        f.process(y.data() + b);
    return y;
}

// The order is b0, b1, b2, a1, a2, as the copy into the scalar reference below shows.
const float kBiquadCoefficients[5] = {0.2f, 0.3f, 0.1f, 0.9f, -0.4f};

} // namespace

// A sample enters at lane 3 and moves on one lane per sample period, so it leaves lane 0 three
// samples later even when the lanes change nothing.
TEST(VectorIir, AllPassLanesDelayByThreeSamples)
{
    AlignedFilter<VectorIir> f;
    for (int lane = 0; lane < 4; ++lane)
        f->setLanePass(lane);
    std::vector<float> x(64, 0.0f);
    x[0] = 1.0f;
    x[40] = -2.0f;
    const std::vector<float> y = runVector(*f.filter, x);
    for (size_t n = 0; n < y.size(); ++n)
        EXPECT_FLOAT_EQ(y[n], n >= 3 ? x[n - 3] : 0.0f) << n;
}

TEST(VectorIir, OneSectionInLaneThreeMatchesTheBiquad)
{
    AlignedFilter<VectorIir> f;
    for (int lane = 0; lane < 3; ++lane)
        f->setLanePass(lane);
    f->setSecondOrderLane(3, kBiquadCoefficients);

    Biquad ref;
    ref.b0 = kBiquadCoefficients[0];
    ref.b1 = kBiquadCoefficients[1];
    ref.b2 = kBiquadCoefficients[2];
    ref.a1 = kBiquadCoefficients[3];
    ref.a2 = kBiquadCoefficients[4];

    std::vector<float> x(256);
    // The extra 0.5 at each seventh sample adds content beyond the single sine frequency.
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = std::sin(0.3f * static_cast<float>(n)) + (n % 7 == 0 ? 0.5f : 0.0f);
    std::vector<float> expected(x.size());
    for (size_t b = 0; b < x.size(); b += 32)
        ref.processBlock(expected.data() + b, x.data() + b);
    const std::vector<float> y = runVector(*f.filter, x);
    // The first three outputs come before any input has passed all lanes and have no counterpart
    // in expected.
    for (size_t n = 3; n < y.size(); ++n)
        EXPECT_NEAR(y[n], expected[n - 3], 1e-5f) << n;
}

TEST(VectorIir, CascadeOfFourSectionsMatchesFourScalarSections)
{
    AlignedFilter<VectorIir> f;
    Biquad sections[3];
    FirstOrder first;
    const float fs = 44100.0f;
    // The rate is set before the design calls, which are given only frequencies and shape values.
    for (Biquad& s : sections)
        s.sampleRate = fs;
    first.sampleRate = fs;
    sections[0].setLowpass(3000.0f, 0.7f);
    sections[1].setHighpass(200.0f, 1.2f);
    sections[2].setPeak(6.0f, 1000.0f, 2.0f);
    first.setCutoff(5000.0f);
    // Lane 3 runs first, lane 0 last.
    for (int k = 0; k < 3; ++k) {
        // sections[0] goes to lane 3, sections[1] to lane 2 and sections[2] to lane 1, which
        // leaves lane 0 for the first-order section. The scalar loop below has to keep the same
        // order.
        const float c[5] = {sections[k].b0, sections[k].b1, sections[k].b2, sections[k].a1, sections[k].a2};
        f->setSecondOrderLane(3 - k, c);
    }
    const float fc[3] = {first.b0, first.b1, first.a1};
    f->setFirstOrderLane(0, fc);

    std::vector<float> x(512);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = std::sin(0.05f * static_cast<float>(n * n % 1000));
    std::vector<float> expected(x);
    for (size_t b = 0; b < x.size(); b += 32) {
        // Each section finishes the whole block before the next one starts; with every section
        // carrying its own state this gives the same result as passing single samples down the
        // chain.
        for (Biquad& s : sections)
            s.processInPlace(expected.data() + b);
        first.processInPlace(expected.data() + b);
    }
    const std::vector<float> y = runVector(*f.filter, x);
    for (size_t n = 3; n < y.size(); ++n)
        EXPECT_NEAR(y[n], expected[n - 3], 1e-4f) << n;
}

TEST(VectorIir, ZeroAndInvertLanes)
{
    AlignedFilter<VectorIir> f;
    for (int lane = 0; lane < 4; ++lane)
        f->setLanePass(lane);
    // One inverting lane among passing ones flips the sign of the whole cascade: 0.25 at sample 1
    // arrives as -0.25 at sample 4.
    f->setLaneInvert(2);
    std::vector<float> x(32, 0.0f);
    x[1] = 0.25f;
    std::vector<float> y = runVector(*f.filter, x);
    EXPECT_FLOAT_EQ(y[4], -0.25f);
    // A single zero lane silences the cascade. The reset drops what the first run left in the
    // lanes, so the output must be zero from the first sample.
    f->setLaneZero(1);
    f->reset();
    y = runVector(*f.filter, x);
    for (float v : y)
        EXPECT_FLOAT_EQ(v, 0.0f);
}

TEST(VectorFirstOrder, PipelinedFirstOrderSections)
{
    AlignedFilter<VectorFirstOrder> f;
    FirstOrder ref;
    ref.setCutoff(2000.0f);
    const float pass[3] = {1.0f, 0.0f, 0.0f};
    const float c[3] = {ref.b0, ref.b1, ref.a1};
    for (int lane = 0; lane < 4; ++lane)
        f->setFirstOrderLane(lane, lane == 3 ? c : pass);
    // The vector first-order cascade has no second-order lanes.
    const float biquad[5] = {9.0f, 9.0f, 9.0f, 0.5f, 0.5f};
    // Lane 2 must go on passing samples: if these coefficients took effect, the gain of 9 would
    // break the comparison with the lone section in lane 3.
    f->setSecondOrderLane(2, biquad);

    std::vector<float> x(96), expected(96);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = (n % 13) < 6 ? 1.0f : -1.0f;
    for (size_t b = 0; b < x.size(); b += 32)
        ref.processBlock(expected.data() + b, x.data() + b);
    std::vector<float> y(x);
    for (size_t b = 0; b < y.size(); b += 32)
        f->process(y.data() + b);
    for (size_t n = 3; n < y.size(); ++n)
        EXPECT_NEAR(y[n], expected[n - 3], 1e-6f) << n;
    // After reset the same input must give bit-identical output, so the vectors are compared
    // without a tolerance.
    f->reset();
    std::vector<float> again(x);
    for (size_t b = 0; b < again.size(); b += 32)
        f->process(again.data() + b);
    EXPECT_EQ(again, y);
}

TEST(VectorIir, ProcessAcceptsUnalignedSamples)
{
    AlignedFilter<VectorIir> f;
    for (int lane = 0; lane < 4; ++lane)
        f->setLanePass(lane);
    float storage[40] = {};
    // One float past the start of the array is off a 16-byte boundary whenever the array itself
    // starts on one. The 40 floats leave room for the shifted block of 32.
    float* x = storage + 1;
    x[0] = 1.0f;
    f->process(x);
    EXPECT_FLOAT_EQ(x[3], 1.0f);
}

TEST(FirFilter, ConvolvesAcrossBlocks)
{
    FirFilter fir;
    EXPECT_EQ(fir.tapCount, 16);
    const float h[5] = {1.0f, 0.5f, 0.25f, -1.0f, 2.0f};
    ASSERT_TRUE(fir.setKernel(5, h));
    fir.clear();
    SignalBlock in, out;
    std::vector<float> x(96), y;
    // Small whole numbers times these coefficients are exact in float, so the order of summing
    // cannot cause a difference.
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = static_cast<float>((n * 37) % 11) - 5.0f;
    for (size_t b = 0; b < x.size(); b += 32) {
        blockCopyIn(in, x.data() + b);
        fir.process(out, in);
        y.insert(y.end(), out.data, out.data + 32);
    }
    // Direct convolution over the whole signal, with inputs before sample 0 taken as zero. Output
    // 32 needs x[28] to x[31], so it shows whether the history crosses the block edge.
    for (size_t n = 0; n < x.size(); ++n) {
        float ref = 0.0f;
        for (int m = 0; m < 5; ++m)
            if (n >= static_cast<size_t>(m))
                ref += h[m] * x[n - m];
        EXPECT_FLOAT_EQ(y[n], ref) << n;
    }
}

TEST(FirFilter, ProcessWithAndCrossfade)
{
    FirFilter a, b;
    const float h[8] = {0.5f, -0.25f, 1.0f, 0.0f, 0.125f, 2.0f, -1.0f, 0.75f};
    a.setKernel(8, h);
    a.clear();
    b.setKernel(8, h);
    b.clear();
    SignalBlock in, outA, outB;
    for (int i = 0; i < 32; ++i)
        in.data[i] = std::cos(0.7f * static_cast<float>(i));
    a.process(outA, in);
    // The coefficients come from the argument here, and must give the same output as the stored
    // kernel of a.
    b.processWith(outB, in, h);
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(outA.data[i], outB.data[i]);

    // The window of eight taps: about 0.50002 at both ends, 1 between.
    EXPECT_NEAR(a.window[0], 0.50002f, 1e-5f);
    EXPECT_NEAR(a.window[7], 0.50002f, 1e-5f);
    for (int k = 1; k < 7; ++k)
        EXPECT_FLOAT_EQ(a.window[k], 1.0f);

    // Crossfading between two equal sets is the windowed filter in history order.
    FirFilter c;
    c.setKernel(8, h);
    c.clear();
    SignalBlock impulse, out;
    impulse.data[0] = 1.0f;
    // The sets are read oldest tap first, so the impulse response comes out reversed: sample 0 is
    // h[7] * window[7], about 0.375.
    c.processCrossfade(out, impulse, h, h);
    for (int j = 0; j < 8; ++j)
        EXPECT_NEAR(out.data[j], h[7 - j] * c.window[7 - j], 1e-6f) << j;
}

TEST(FirFilter, SameCountKeepsWindowAndHistory)
{
    FirFilter fir;
    const float h1[16] = {1.0f};
    float h2[16] = {};
    h2[1] = 1.0f;
    ASSERT_TRUE(fir.setKernel(16, h1));
    fir.clear();
    // The pointer is kept to show that a reload with the same tap count leaves the window buffer
    // in place.
    const float* window = fir.window;
    const float windowStart = fir.window[0];
    SignalBlock in, out;
    in.data[31] = 3.0f;
    fir.process(out, in);
    // There is no clear() after this reload, since it would erase the 3.0 that the one-sample
    // delay in h2 must bring out next.
    ASSERT_TRUE(fir.setKernel(16, h2));
    EXPECT_EQ(fir.window, window);
    EXPECT_FLOAT_EQ(fir.window[0], windowStart);
    // The history survived the reload: the last input comes out one sample late.
    in.data[31] = 0.0f;
    fir.process(out, in);
    EXPECT_FLOAT_EQ(out.data[0], 3.0f);
    // A tap count of zero is refused and the current kernel size stays.
    EXPECT_FALSE(fir.setKernel(0, h1));
    EXPECT_EQ(fir.tapCount, 16);
}

TEST(VectorIir, AbnormalStateIsClearedAtTheNextBlock)
{
    AlignedFilter<VectorIir> f;
    for (int lane = 0; lane < 4; ++lane)
        f->setSecondOrderLane(lane, kBiquadCoefficients);
    // _mm_set_ps takes the highest lane first: lane 3 gets the NaN, lane 2 a subnormal, lane 1
    // infinity and lane 0 an ordinary value. In a recursive filter a NaN would otherwise feed back
    // into all later output.
    f->y1 = _mm_set_ps(NAN, 1e-41f, INFINITY, 0.5f);
    f->u2 = _mm_set1_ps(NAN);
    std::vector<float> x(32, 0.0f);
    const std::vector<float> y = runVector(*f.filter, x);
    for (float v : y)
        EXPECT_TRUE(std::isfinite(v));
}
