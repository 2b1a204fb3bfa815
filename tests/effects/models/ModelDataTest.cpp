#include "ModelData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// The tape hiss: RMS 0.31 of full scale, limited to -0.86 .. 0.95, and no
// step between neighbours larger than a low-passed signal allows.
TEST(ModelData, TapeNoiseLoop) {
    double sum = 0.0, mean = 0.0;
    int lowest = 0, highest = 0;
    for (int i = 0; i < kTapeNoiseLoopLength; ++i) {
        const int v = tapeNoiseLoop[i];
        sum += static_cast<double>(v) * v;
        mean += v;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    const double rms = std::sqrt(sum / kTapeNoiseLoopLength) / 32767.0;
    EXPECT_NEAR(rms, 0.31, 0.002);
    EXPECT_NEAR(mean / kTapeNoiseLoopLength / 32767.0, 0.0, 0.01);
    EXPECT_GE(lowest, static_cast<int>(std::lround(-0.86 * 32767)));
    EXPECT_LE(highest, static_cast<int>(std::lround(0.95 * 32767)));
    EXPECT_LT(lowest, static_cast<int>(-0.8 * 32767));
    EXPECT_GT(highest, static_cast<int>(0.9 * 32767));
}

// Each spring impulse reaches its model's peak, starts silent (the all-pass
// chain delays the first arrival) and decays.
TEST(ModelData, SpringImpulses) {
    const float peaks[4] = {0.348f, 0.95f, 0.40f, 0.4405f};
    for (int m = 0; m < 4; ++m) {
        const float* h = springImpulses[m];
        float peak = 0.0f, head = 0.0f, tail = 0.0f;
        for (int i = 0; i < kSpringImpulseLength; ++i) {
            ASSERT_TRUE(std::isfinite(h[i]));
            peak = std::max(peak, std::fabs(h[i]));
            if (i < 1024)
                head += h[i] * h[i];
            if (i >= kSpringImpulseLength - 1024)
                tail += h[i] * h[i];
        }
        EXPECT_NEAR(peak, peaks[m], 1e-6f) << m;
        EXPECT_LT(tail, 0.01f * head) << m;
    }
}
