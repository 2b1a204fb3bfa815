/*
 * Checks a real FFT that transforms float arrays in place, against known spectra, its own inverse
 * and numpy. Each test sets the size with init and then transforms seeded noise or a synthetic
 * signal. The forward result packs n real values into n/2 pairs, so no test needs a separate
 * complex buffer. The single-pass entry point is held to the same result as the whole transform.
 */
#include "RealFft.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

TEST(RealFft, PassCountsFollowTheRadix4Levels)
{
    // The count is half of log2(n), rounded down: 512 has log2 9 and gives 4, 1024 has 10 and
    // gives 5.
    const std::pair<int, int> cases[] = {{32, 2},   {64, 3},   {128, 3},   {256, 4},   {512, 4},  {1024, 5},
                                         {2048, 5}, {4096, 6}, {8192, 6},  {16384, 7}, {32768, 7}, {65536, 8}};
    for (auto [n, g] : cases) {
        EXPECT_EQ(RealFft::passCountOf(n), g) << n;
        RealFft fft;
        ASSERT_TRUE(fft.init(n));
        EXPECT_EQ(fft.passCount(), g);
    }
    // 100 is not a power of two; 4 is one, but too small to be accepted.
    RealFft bad;
    EXPECT_FALSE(bad.init(100));
    EXPECT_FALSE(bad.init(4));
}

TEST(RealFft, ImpulseAndSinusoidsGiveThePackedBins)
{
    for (int n : {32, 512, 8192}) {
        SCOPED_TRACE(n);
        RealFft fft;
        ASSERT_TRUE(fft.init(n));
        std::vector<float> impulse(n, 0.0f);
        impulse[0] = 1.0f;
        fft.forward(impulse.data());
        // Slots 2k and 2k + 1 hold the real and imaginary parts of bin k. Bin 0 and the Nyquist
        // bin are purely real and share the first pair, so an impulse reads 1 in slot 1 but 0 in
        // the other odd slots.
        for (int k = 0; k < n / 2; ++k) {
            EXPECT_NEAR(impulse[2 * k], 1.0f, 1e-6f);
            EXPECT_NEAR(impulse[2 * k + 1], k == 0 ? 1.0f : 0.0f, 1e-6f);
        }
        std::vector<float> cosine(n), sine(n);
        for (int j = 0; j < n; ++j) {
            cosine[j] = float(std::cos(2.0 * M_PI * j * 3 / n));
            sine[j] = float(std::sin(2.0 * M_PI * j * 3 / n));
        }
        fft.forward(cosine.data());
        fft.forward(sine.data());
        const float tolerance = 2e-6f * n;
        for (int k = 0; k < n / 2; ++k) {
            const float cre = k == 3 ? n / 2.0f : 0.0f;
            // The sine's bin is +n/2 in the imaginary slot, 16 for n = 32, so the forward
            // transform uses the positive exponent. Code that multiplies or compares spectra
            // depends on that sign.
            const float sim = k == 3 ? n / 2.0f : 0.0f;
            EXPECT_NEAR(cosine[2 * k], k == 0 ? 0.0f : cre, tolerance) << k;
            EXPECT_NEAR(sine[2 * k + 1], k == 0 ? 0.0f : sim, tolerance) << k;
            if (k > 0) {
                EXPECT_NEAR(cosine[2 * k + 1], 0.0f, tolerance) << k;
                EXPECT_NEAR(sine[2 * k], 0.0f, tolerance) << k;
            }
        }
    }
}

TEST(RealFft, InverseUndoesForward)
{
    for (int n : {32, 64, 1024, 8192}) {
        SCOPED_TRACE(n);
        RealFft fft;
        ASSERT_TRUE(fft.init(n));
        const std::vector<float> x = noise(n, n);
        std::vector<float> y = x;
        fft.forward(y.data());
        // The inverse includes the scaling, so the caller gets the samples back without dividing.
        fft.inverse(y.data());
        for (int j = 0; j < n; ++j)
            ASSERT_NEAR(y[j], x[j], 2e-6f * std::log2(float(n))) << j;
    }
}

TEST(RealFft, PassesRunSeparatelyEqualTheWholeTransform)
{
    RealFft fft;
    ASSERT_TRUE(fft.init(8192));
    const std::vector<float> x = noise(8192, 7);
    std::vector<float> whole = x, passes = x;
    fft.forward(whole.data());
    for (int p = 0; p < fft.passCount(); ++p)
        fft.transformPass(1, passes.data(), p);
    // Bit equality, not closeness: forward has to be just these passes in ascending order.
    EXPECT_EQ(std::memcmp(whole.data(), passes.data(), whole.size() * sizeof(float)), 0);

    // Direction -1 also counts its passes upwards from 0, but leaves out the scaling that inverse
    // applies.
    std::vector<float> back = whole;
    for (int p = 0; p < fft.passCount(); ++p)
        fft.transformPass(-1, back.data(), p);
    for (int j = 0; j < 8192; ++j)  // unscaled: n/2 times the samples
        ASSERT_NEAR(back[j], 4096.0f * x[j], 0.05f) << j;
}

TEST(RealFft, MatchesNumpysTransform)
{
    if (brastel::test::runCommand(brastel::test::systemPython() + " -c 'import numpy' 2>/dev/null") != 0)
        GTEST_SKIP() << "numpy is not available";
    const std::string dir = brastel::test::makeTempDir("fft");
    const int sizes[] = {32, 256, 2048, 8192};
    std::string command = brastel::test::systemPython() + " '" +
                          brastel::test::sourcePath("tools/fixtures/real_fft_reference.py") + "'";
    for (int n : sizes) {
        const std::vector<float> x = noise(n, 100 + n);
        const std::string name = dir + "/x" + std::to_string(n);
        writeFloats(name + ".f32", x);
        command += " '" + name + ".f32' '" + name + ".ref'";
    }
    ASSERT_EQ(brastel::test::runCommand(command), 0) << command;
    for (int n : sizes) {
        SCOPED_TRACE(n);
        // The same seed rebuilds the input written to the file above.
        const std::vector<float> x = noise(n, 100 + n);
        const std::vector<float> reference = readFloats(dir + "/x" + std::to_string(n) + ".ref");
        ASSERT_EQ(reference.size(), size_t(n));
        RealFft fft;
        ASSERT_TRUE(fft.init(n));
        std::vector<float> y = x;
        fft.forward(y.data());
        float worst = 0.0f;
        for (int j = 0; j < n; ++j)
            worst = std::max(worst, std::fabs(y[j] - reference[j]));
        EXPECT_LT(worst, 3e-6f * std::sqrt(float(n)) * std::log2(float(n))) << n;
    }
}
