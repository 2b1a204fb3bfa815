#pragma once
// One 128-frame stereo block of seeded noise (within +-0.3) that the unit
// benchmarks copy into their working channels before every call.
#include <algorithm>
#include <random>

struct UnitBenchBlock {
    alignas(16) float left[128];
    alignas(16) float right[128];
    float source[2][128];
    float* io[2] = {left, right};

    UnitBenchBlock()
    {
        std::mt19937 random(1);
        std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
        for (int i = 0; i < 128; ++i) {
            source[0][i] = uniform(random);
            source[1][i] = uniform(random);
        }
    }
    // The noise back into the working channels.
    void refill()
    {
        std::copy(source[0], source[0] + 128, left);
        std::copy(source[1], source[1] + 128, right);
    }
};
