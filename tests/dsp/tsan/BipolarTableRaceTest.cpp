// The bipolar units' shared cutoff table is built by the first unit that is
// constructed. Two first units constructed on two threads at once must build
// it once and both see it complete.
#include "BipolarFilterUnit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(BipolarTableRace, TwoFirstUnitsShareOneCompleteTable) {
    std::atomic<int> waiting{2};
    const float* seen[2] = {nullptr, nullptr};
    std::vector<float> filtered[2];
    auto construct = [&](int i) {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) {
        }
        BipolarFilterUnit unit;
        unit.setSampleRate(44100.0f);
        unit.setParameter(0, 1.0f);
        std::vector<float> x(512, 0.0f);
        x[0] = 1.0f;
        for (int b = 0; b < 4; ++b)
            unit.process(x.data() + 128 * b, 128);
        seen[i] = BipolarFilterUnit::cutoffTable();
        filtered[i] = x;
    };
    std::thread a(construct, 0), b(construct, 1);
    a.join();
    b.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    for (int k = 0; k < 400; ++k)
        ASSERT_EQ(seen[0][k], 0.995f * (k / 400.0f) * (k / 400.0f) + 0.005f) << k;
    for (int j = 0; j <= 400; ++j) {
        const float x = j / 400.0f;
        ASSERT_EQ(seen[0][400 + j], 0.3f * (x * x) * (x * x)) << j;
    }
    // Both units filtered with the same, complete table.
    EXPECT_EQ(filtered[0], filtered[1]);
}
