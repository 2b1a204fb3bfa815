#include "Resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

TEST(Resampler, UnitStepReproducesTheInputThreeSamplesLate)
{
    Resampler rs;
    rs.step = 1.0f;
    rs.frac = 0.0f;
    std::vector<float> work(4 + 32 + 3), out(32);
    std::vector<float> all;
    for (int call = 0; call < 3; ++call) {
        for (int i = 0; i < 32 + 3; ++i)
            work[4 + i] = static_cast<float>(call * 32 + i + 1);
        rs.consumed = 32;
        rs.process(out.data(), work.data(), 32);
        all.insert(all.end(), out.begin(), out.end());
    }
    for (size_t k = 0; k < all.size(); ++k)
        EXPECT_FLOAT_EQ(all[k], k < 3 ? 0.0f : static_cast<float>(k - 3 + 1)) << k;
    EXPECT_FLOAT_EQ(rs.frac, 0.0f);
    EXPECT_FLOAT_EQ(rs.tail[3], 96.0f);
}

TEST(Resampler, BandsAdvanceByTheStep)
{
    // Step 2.5 advances alternately 2 and 3 samples: a ramp shows it directly
    // (every kernel reproduces a ramp up to its centre offset).
    Resampler rs;
    rs.step = 2.5f;
    std::vector<float> work(4 + 100);
    for (size_t i = 0; i < work.size(); ++i)
        work[i] = static_cast<float>(i);
    std::vector<float> out(16);
    for (int i = 0; i < 4; ++i)
        rs.tail[i] = static_cast<float>(i);
    rs.consumed = 40;
    rs.process(out.data(), work.data(), 16);
    for (int k = 1; k < 16; ++k)
        EXPECT_NEAR(out[k] - out[k - 1], 2.5f, 1e-4f) << k;
    EXPECT_FLOAT_EQ(rs.frac, 0.0f);
    EXPECT_FLOAT_EQ(rs.tail[0], 40.0f);

    struct Case { float step; } cases[] = {{0.37f}, {1.0f}, {1.1f}, {1.3f}, {1.6f}, {1.99f}, {2.0f}, {3.3f}};
    for (const Case& c : cases) {
        Resampler r;
        r.step = c.step;
        r.consumed = 0;
        std::vector<float> w(4 + 200);
        for (size_t i = 0; i < w.size(); ++i)
            w[i] = 0.5f * static_cast<float>(i) - 3.0f;
        for (int i = 0; i < 4; ++i)
            r.tail[i] = w[i];
        std::vector<float> o(32);
        r.process(o.data(), w.data(), 32);
        // Ramp tracking: consecutive outputs differ by step * slope.
        for (int k = 2; k < 32; ++k)
            EXPECT_NEAR(o[k] - o[k - 1], 0.5f * c.step, 2e-3f) << c.step << " " << k;
        Resampler b;
        b.step = c.step;
        std::vector<float> ob(32);
        b.processBlock(ob.data(), w.data(), 32);
        EXPECT_EQ(b.consumed, static_cast<int32_t>(32 * c.step));
        for (int k = 2; k < 32; ++k)
            EXPECT_NEAR(ob[k] - ob[k - 1], 0.5f * c.step, 2e-3f) << c.step << " " << k;
    }
}

TEST(Resampler, KernelsKeepConstantsAndDifferByBand)
{
    std::vector<float> w(4 + 80, 0.6f);
    for (float step : {0.5f, 1.2f, 1.4f, 1.7f, 2.6f}) {
        Resampler r;
        r.step = step;
        std::vector<float> o(24);
        for (auto run : {&Resampler::processCubic, &Resampler::processWide, &Resampler::processNarrow,
                         &Resampler::processLinear}) {
            r.frac = 0.3f;
            (r.*run)(o.data(), w.data(), 24);
            for (float v : o)
                EXPECT_NEAR(v, 0.6f, 1e-4f) << step; // the smoothing weights sum to 1 within 3e-5
            EXPECT_GE(r.frac, 0.0f);
            EXPECT_LT(r.frac, 1.0f);
        }
    }
    // Between 1.25 and 1.5 the two entry points use different kernels:
    // process smooths, processBlock interpolates linearly.
    std::vector<float> spike(4 + 80, 0.0f);
    spike[8] = 1.0f;
    Resampler a, b;
    a.step = b.step = 1.4f;
    a.consumed = 0;
    std::vector<float> oa(24), ob(24);
    std::vector<float> copy(spike);
    a.process(oa.data(), copy.data(), 24);
    b.processBlock(ob.data(), spike.data(), 24);
    float peakA = 0.0f, peakB = 0.0f;
    for (int k = 0; k < 24; ++k) {
        peakA = std::max(peakA, oa[k]);
        peakB = std::max(peakB, ob[k]);
    }
    EXPECT_LT(peakA, 0.6f);
    EXPECT_GT(peakB, 0.6f);
}

// The read phase is exact: after a thousand calls at a step that no float sum
// keeps exact, the fraction is the exact fractional part of all the steps,
// and each output sits at its exact position on a ramp.
TEST(Resampler, PhaseStaysExactOverManyCalls)
{
    Resampler rs;
    rs.step = 1.1f;
    rs.frac = 0.0f;
    const double step = rs.step; // 1.10000002384185791015625 exactly
    std::vector<float> in(4 + 40 + 3), out(32);
    double position = 0.0;
    for (int call = 0; call < 1000; ++call) {
        const double start = std::floor(position);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<float>(i) * 0.25f; // a ramp: linear in the position
        rs.processBlock(out.data(), in.data(), 32);
        for (int k = 0; k < 32; ++k) {
            const double at = position - start + k * step;
            ASSERT_NEAR(out[(size_t)k], 0.25 * (at + 1.0), 1e-5) << "call " << call << " k " << k;
        }
        position += 32 * step;
        ASSERT_EQ(rs.frac, static_cast<float>(position - std::floor(position))) << "call " << call;
    }
}
