/*
 * Exercises a stage that multiplies samples by a drive, shapes them with table-based sines chosen
 * by type and kind, blends shaped and driven signal by the mix, and bends high levels smoothly
 * into a ceiling. The same process call also runs a reducer and a crusher. Control values persist
 * in the stage: the first call after construction or setSampleRate takes them at once, and later
 * calls glide towards them sample by sample.
 */
#include "BlockKernelStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Runs one sample through a fresh stage with the reducer and crusher out of the way.
float stageSample(float x, int type, int kind, float drive, float rate, float mix) {
    // The stage must be new for each sample: its pending jump applies the drive in full at once,
    // where a reused stage would still be gliding from older values.
    BlockKernelStage s;
    s.process(&x, 1, type, kind, drive, rate, mix, 0.0f, 0.0f, 0.0f, 0.0f);
    return x;
}

TEST(BlockKernelStage, ResetValues) {
    BlockKernelStage s;
    EXPECT_FLOAT_EQ(s.period, 2.2675737e-05f);
    EXPECT_EQ(s.jumpPending, 1);
    EXPECT_EQ(s.kneeCurve, 1.678322f);
    EXPECT_EQ(s.ceiling, 2.979167f);
    EXPECT_EQ(s.kneeStart, 2.68125f);
    EXPECT_EQ(s.kneeStartNegative, -2.68125f);
    EXPECT_EQ(s.kneeEnd, 3.277083f);
    // These two relations make the knee join smoothly. With d = x - kneeStart the curve is x - 0.5
    // kneeCurve d^2, whose slope reaches 0 at d = 1 / kneeCurve, exactly where its value meets the
    // ceiling.
    EXPECT_NEAR(s.kneeEnd, s.kneeStart + 1.0f / s.kneeCurve, 1e-5);
    EXPECT_NEAR(s.ceiling, s.kneeStart + 0.5f / s.kneeCurve, 1e-5);
    EXPECT_EQ(s.reducer.sampleRate, 44100.0f);
    EXPECT_EQ(s.crusher.steps, 4.0f);
    s.setSampleRate(48000.0f);
    EXPECT_FLOAT_EQ(s.period, 1.0f / 48000.0f);
    EXPECT_EQ(s.reducer.sampleRate, 48000.0f);
    EXPECT_EQ(s.jumpPending, 1);
}

TEST(BlockKernelStage, SineTable) {
    const float* t = BlockKernelStage::sineTable();
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[16384], -0.027613753f);
    // Integer division gives entry 56, just short of a quarter turn, since the 16385 entries span
    // 72 turns.
    EXPECT_NEAR(t[16385 / 288], std::sin(16385 / 288 * 144.0 * M_PI / 16385.0), 1e-6);
}

TEST(BlockKernelStage, CeilingCurveAtMixZero) {
    struct Case {
        float in, out;
    } cases[] = {{2.0f, 2.0f}, {3.0f, 2.91474f}, {3.3f, 2.979167f}, {50.0f, 2.979167f}, {-3.0f, -2.91474f},
                 {-2.0f, -2.0f}, {2.68125f, 2.68125f}};
    // For 3.0, d = 0.31875 and the knee takes off 0.839161 x 0.1016 = 0.08526, leaving 2.91474. At
    // mix 0 the type must make no difference.
    for (const Case& c : cases) {
        for (int type : {0, 1, 2})
            EXPECT_NEAR(stageSample(c.in, type, 1, 1.0f, 0.5f, 0.0f), c.out, 1e-5) << c.in << " type " << type;
    }
}

TEST(BlockKernelStage, TypeZeroIgnoresTheMix) {
    EXPECT_FLOAT_EQ(stageSample(0.5f, 0, 3, 2.0f, 0.5f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(stageSample(0.5f, 1, 7, 2.0f, 0.5f, 1.0f), 1.0f);  // no such kind
}

TEST(BlockKernelStage, SineLookup) {
    EXPECT_NEAR(BlockKernelStage::sineLookup(-1.5707964f), -1.0f, 1e-4);  // table accuracy
    // Entries lie about 0.0276 rad apart, so taking the nearest one could miss by 0.0138; this
    // tolerance needs interpolation between them.
    for (double x = 0.0; x < 144.0 * M_PI; x += 0.377)
        ASSERT_NEAR(BlockKernelStage::sineLookup(static_cast<float>(x)), std::sin(x), 2e-3) << x;
    // Past the end of the table the phase folds back by whole turns.
    for (double x : {144.0 * M_PI - 1e-4, 144.0 * M_PI, 145.0 * M_PI + 0.5, 300.0, 1e5})
        EXPECT_NEAR(BlockKernelStage::sineLookup(static_cast<float>(x)), std::sin(static_cast<float>(x)), 3e-3) << x;
    for (double x : {-1.0, -100.0, -460.0})
        EXPECT_NEAR(BlockKernelStage::sineLookup(static_cast<float>(x)), std::sin(x), 3e-3) << x;
    EXPECT_EQ(BlockKernelStage::sineLookup(NAN), 0.0f);
    EXPECT_EQ(BlockKernelStage::sineLookup(INFINITY), 0.0f);
    EXPECT_EQ(BlockKernelStage::sineLookup(-INFINITY), 0.0f);
}

TEST(BlockKernelStage, FoldShapes) {
    // Type 1 kind 1 at rate 0: (0.5 sin(pi/2) + 0.5) sin(pi y) = sin(pi y).
    EXPECT_NEAR(stageSample(0.25f, 1, 1, 1.0f, 0.0f, 1.0f), std::sin(M_PI * 0.25), 1e-3);
    // Kind 2 quantises to 24ths (the table's sin(pi/2) lies just below 1).
    const float top = std::floor(24.0f * BlockKernelStage::sineLookup(1.5707964f)) / 24.0f;
    const float quarter = std::floor(24.0f * BlockKernelStage::sineLookup(3.1415927f * 0.25f)) / 24.0f;
    // Flooring costs a whole step here, so the factor is 0.5 x 23/24 + 0.5 = 0.979. The quarter
    // value is floor(16.97) / 24 = 16/24, giving about 0.653.
    EXPECT_EQ(top, 23.0f / 24.0f);
    EXPECT_FLOAT_EQ(stageSample(0.25f, 1, 2, 1.0f, 0.0f, 1.0f), (0.5f * top + 0.5f) * quarter);
    // Type 2 kind 1: S(P)(0.5 S(Q) + 0.5)(0.5 S(R) + 0.5).
    const double y = 0.3, rate = 0.2;
    const double P = 4 * M_PI * rate * y, Q = 6 * M_PI * rate * y, R = 8 * M_PI * rate * y;
    const double expected = std::sin(P) * (0.5 * std::sin(Q) + 0.5) * (0.5 * std::sin(R) + 0.5);
    EXPECT_NEAR(stageSample(0.3f, 2, 1, 1.0f, 0.2f, 1.0f), expected, 2e-3);
    // Half mix: half the shaped value plus half the driven input.
    EXPECT_NEAR(stageSample(0.3f, 2, 1, 1.0f, 0.2f, 0.5f), 0.5 * expected + 0.15, 2e-3);
    // Every shape stays bounded, even at the largest phases in use.
    for (int type : {1, 2})
        for (int kind = 1; kind <= 6; ++kind)
            for (float x : {-40.0f, -2.9f, -0.7f, 0.0f, 0.31f, 1.5f, 2.9f, 40.0f}) {
                const float out = stageSample(x, type, kind, 1.0f, 1.0f, 1.0f);
                EXPECT_TRUE(std::isfinite(out));
                // The bound is far below the ceiling of 2.979, so it tests the shapes themselves
                // and not the limiter.
                EXPECT_LE(std::fabs(out), 1.01f) << type << " " << kind << " " << x;
            }
}

TEST(BlockKernelStage, FirstProcessJumpsThenGlides) {
    BlockKernelStage s;
    float x[2] = {1.0f, 1.0f};
    s.process(x, 2, 0, 0, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(x[0], 1.0f);
    EXPECT_EQ(s.drive, 1.0f);
    float y[2] = {1.0f, 1.0f};
    s.process(y, 2, 0, 0, 2.0f, 0.9f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    const float period = 1.0f / 44100.0f;
    const float u = period / (period + 0.015915494f);
    const float v = period / (period + 0.007957747f);
    // With u about 0.00142, the drive reaches only 1.00142 on the first sample. The rate uses half
    // the time constant and so moves about twice as fast.
    const float d1 = 1.0f * (1.0f - u) + 2.0f * u;
    EXPECT_FLOAT_EQ(y[0], d1);
    EXPECT_FLOAT_EQ(y[1], d1 * (1.0f - u) + 2.0f * u);
    EXPECT_FLOAT_EQ(s.rate, (0.5f * (1.0f - v) + 0.9f * v) * (1.0f - v) + 0.9f * v);
    // Setting the same rate again still re-arms the jump.
    s.setSampleRate(44100.0f);
    float z = 1.0f;
    s.process(&z, 1, 0, 0, 3.0f, 0.9f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(z, 2.91474f, 1e-5);  // jumped to drive 3, then the knee
}

TEST(BlockKernelStage, ReducerAndCrusherRunFirst) {
    BlockKernelStage s;
    std::vector<float> v(8, 0.3f);
    // Resolution 1 leaves 4 steps; the plain crusher path at mix 1 rounds 0.3 to 0.25.
    s.process(v.data(), 8, 0, 0, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    // The stage's resolution runs opposite to the crusher's own setResolution, where 0 gives the 4
    // steps.
    for (float x : v)
        EXPECT_FLOAT_EQ(x, 0.25f);
}

} // namespace
