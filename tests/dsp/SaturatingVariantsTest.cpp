// The limiter mapping of a saturating section, the twin-section variant and
// the detuned pair of four-stage filters.
#include "DetunedFilterPair.h"
#include "FourStageFilter.h"
#include "SaturatingSection.h"
#include "TwinSaturatingSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Two sines, a slow one and a faster one at half its level, so the peak stays below 1.5 times
// scale.
std::vector<float> testSignal(int n, float scale) {
    std::vector<float> v((size_t)n);
    for (int i = 0; i < n; ++i)
        v[(size_t)i] = scale * (std::sin(i * 0.05f) + 0.5f * std::sin(i * 0.71f + 0.3f));
    return v;
}

// With d the distance above the threshold, the knee is threshold + d - 2d². Its slope, 1 - 4d, is
// 1 at the threshold and 0 at d = 0.25, where it meets the ceiling, so neither joint has a kink.
// Negative input mirrors positive input.
TEST(SaturatingSection, LimiterMapsThroughTheKneeToTheCeiling) {
    SaturatingSection s;
    s.design(0, 1000.0f, 0.5f, 0.5f);  // ceiling 0.5, threshold 0.375, knee end 0.625, curve 4
    struct Case {
        float in, out;
    } cases[] = {
        {0.0f, 0.0f},       {0.2f, 0.2f},    {-0.37f, -0.37f},  // inside: unchanged
        {0.375f, 0.375f},                                       // the threshold itself
        {0.5f, 0.46875f},   {-0.5f, -0.46875f},                 // (-2 × 0.125 + 1) × 0.125 + 0.375
        {0.625f, 0.5f},                                         // the knee ends at the ceiling
        {0.7f, 0.5f},       {-3.0f, -0.5f},  {1e6f, 0.5f},      // past it: the ceiling
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(s.limit(c.in), c.out) << c.in;

    // Continuous and rising over the whole knee.
    float previous = s.limit(0.3f);
    // The slope never exceeds 1, so a step of 0.001 may raise the output by at most 0.001; the
    // rest of the bound is room for rounding.
    for (float y = 0.3f; y < 0.8f; y += 0.001f) {
        const float v = s.limit(y);
        EXPECT_GE(v, previous) << y;
        EXPECT_LT(v - previous, 0.0011f) << y;
        previous = v;
    }

    std::vector<float> block = {0.1f, 0.5f, -0.7f, 0.625f};
    // The block form works in place and must agree with limit sample by sample.
    s.limitBlock(block.data(), 4);
    EXPECT_FLOAT_EQ(block[0], 0.1f);
    EXPECT_FLOAT_EQ(block[1], 0.46875f);
    EXPECT_FLOAT_EQ(block[2], -0.5f);
    EXPECT_FLOAT_EQ(block[3], 0.5f);
}

// The neighbour is tuned to 1.5 times the cutoff for type 0 and 0.7 times for type 1, here 3000 or
// 1400 Hz. It is designed with zero resonance, which gives the Butterworth damping of sqrt(2).
TEST(TwinSaturatingSection, DesignsTheSectionAndAButterworthNeighbour) {
    struct Case {
        int type;
        float drive, ratio, ceiling;
    } cases[] = {{0, 0.25f, 1.5f, 2.25f}, {1, 0.25f, 0.7f, 2.25f}, {0, 0.8f, 1.5f, 1.5f}, {1, 0.5f, 0.7f, 1.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.drive));
        TwinSaturatingSection twin;
        // The coefficients depend on the sample rate, so the twin and both reference sections get
        // the same rate before they are designed.
        twin.setSampleRate(48000.0f);
        twin.design(c.type, 2000.0f, 0.6f, c.drive);
        SaturatingSection main, neighbour;
        main.setSampleRate(48000.0f);
        neighbour.setSampleRate(48000.0f);
        main.design(c.type, 2000.0f, 0.6f, c.drive);
        neighbour.design(c.type, 2000.0f * c.ratio, 0.0f, c.drive);
        EXPECT_EQ(twin.first.b0, main.b0);
        EXPECT_EQ(twin.first.a1, main.a1);
        EXPECT_EQ(twin.first.a2, main.a2);
        EXPECT_EQ(twin.second.b0, neighbour.b0);
        EXPECT_EQ(twin.second.a1, neighbour.a1);
        EXPECT_EQ(twin.second.a2, neighbour.a2);
        EXPECT_FLOAT_EQ(twin.second.damping, 1.4142135f);
        EXPECT_FLOAT_EQ(twin.first.ceiling, c.ceiling);
        // The twin's knee is wider than that of a plain section: it runs from 0.5 to 1.5 times the
        // ceiling. A ceiling of 2.25 gives a threshold of 1.125 and a knee end of 3.375.
        EXPECT_FLOAT_EQ(twin.first.upper, c.ceiling * 0.5f);
        EXPECT_FLOAT_EQ(twin.first.lower, -c.ceiling * 0.5f);
        EXPECT_FLOAT_EQ(twin.first.kneeEnd, c.ceiling * 1.5f);
    }
}

TEST(TwinSaturatingSection, OutputsTheAverageOfTheLimitedSectionAndItsNeighbour) {
    for (float scale : {0.2f, 4.0f}) {
        SCOPED_TRACE(scale);
        TwinSaturatingSection twin;
        twin.design(0, 1500.0f, 0.7f, 0.9f);
        // Copied before any processing, so the references start with the twin's coefficients and
        // its untouched filter state.
        SaturatingSection main = twin.first, neighbour = twin.second;
        // 300 samples: more than one internal chunk, and not a multiple of it.
        std::vector<float> in = testSignal(300, scale);
        std::vector<float> out = in, a = in, b = in;
        // The twin gets two calls and the references one, so the match also shows that filter
        // state carries over between calls.
        twin.process(out.data(), 100);
        twin.process(out.data() + 100, 200);
        main.process(a.data(), 300);
        neighbour.process(b.data(), 300);
        bool limited = false;
        for (size_t i = 0; i < in.size(); ++i) {
            // Only the first section's output passes the limiter; the neighbour is averaged in
            // unlimited.
            ASSERT_FLOAT_EQ(out[i], 0.5f * (main.limit(a[i]) + b[i])) << i;
            limited = limited || std::fabs(a[i]) > main.upper;
        }
        // Makes sure the two scales cover both cases: 0.2 never reaches the knee and 4 does.
        EXPECT_EQ(limited, scale > 1.0f);
    }

    // Low-pass twins pass a small DC level unchanged.
    TwinSaturatingSection twin;
    twin.design(0, 1000.0f, 0.3f, 0.2f);
    std::vector<float> dc(4000, 0.01f);
    // 4000 samples let the start-up transient die away before the last one is compared.
    twin.process(dc.data(), 4000);
    EXPECT_NEAR(dc.back(), 0.01f, 1e-5f);
}

TEST(DetunedFilterPair, SpreadsTheCutoffsAndRunsTheSecondOnlyWhenSpread) {
    struct Case {
        float spread;
        bool both;
    } cases[] = {{0.0f, false}, {0.01f, false}, {0.02f, true}, {0.6f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spread);
        DetunedFilterPair pair;
        pair.set(2, 4000.0f, 0.5f, 0.3f, 0.2f, c.spread);
        FourStageFilter low, high;
        low.set(2, 4000.0f * (1.0f - 0.5f * c.spread), 0.5f, 0.3f, 0.2f);
        high.set(2, 4000.0f * (1.0f + 0.5f * c.spread), 0.5f, 0.3f, 0.2f);
        EXPECT_EQ(pair.filters[0].sections[0].b0, low.sections[0].b0);
        // The second filter is designed even when the spread is too small for it to run.
        EXPECT_EQ(pair.filters[1].sections[0].b0, high.sections[0].b0);

        std::vector<float> in = testSignal(256, 0.8f);
        std::vector<float> out = in, expected = in;
        pair.process(out.data(), 256);
        low.process(expected.data(), 256);
        if (c.both)
            high.process(expected.data(), 256);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[i], expected[i]) << i;
    }
}

} // namespace
