#pragma once
// The input the processor benchmarks feed: seeded uniform noise in [-0.5, 0.5)
// in every block, the same on every run.
#include "SignalBlock.h"

#include <cstdint>

inline void fillBenchNoise(SignalBlock* blocks, int count)
{
    uint32_t seed = 1;
    for (int c = 0; c < count; ++c)
        for (int i = 0; i < kSignalBlockSize; ++i) {
            seed = seed * 1664525u + 1013904223u;
            blocks[c].data[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        }
}
