#pragma once
// Running the modelled processors block by block over whole signals, and
// handing signals to the outside reference scripts as raw float32.
#include "DspProcessor.h"
#include "SignalBlock.h"
#include "TestSupport.h"

#include <cstring>
#include <string>
#include <vector>

struct ProcessorDrive {
    SignalBlock out[2];
    SignalBlock in[2];

    // Whole 32-sample blocks of left (and right, silence when shorter)
    // through p; outputs in outLeft and outRight.
    void run(DspProcessor& p, const std::vector<float>& left, const std::vector<float>& right,
             std::vector<float>& outLeft, std::vector<float>& outRight) {
        const size_t n = left.size() / 32 * 32;
        outLeft.assign(n, 0.0f);
        outRight.assign(n, 0.0f);
        for (size_t at = 0; at < n; at += 32) {
            for (int i = 0; i < 32; ++i) {
                in[0].data[i] = left[at + i];
                in[1].data[i] = at + i < right.size() ? right[at + i] : 0.0f;
            }
            p.process(out, in, 0);
            std::memcpy(&outLeft[at], out[0].data, sizeof(float) * 32);
            std::memcpy(&outRight[at], out[1].data, sizeof(float) * 32);
        }
    }

    // run() on both channels of x with the outputs reserved beforehand; the
    // heap allocations made while processing.
    size_t runCountingAllocations(DspProcessor& p, const std::vector<float>& x, std::vector<float>& outLeft,
                                  std::vector<float>& outRight) {
        outLeft.reserve(x.size());
        outRight.reserve(x.size());
        brastel::test::AllocationCounter counter;
        run(p, x, x, outLeft, outRight);
        return counter.count();
    }

    void block(DspProcessor& p, float left, float right) {
        for (int i = 0; i < 32; ++i) {
            in[0].data[i] = left;
            in[1].data[i] = right;
        }
        p.process(out, in, 0);
    }
};

inline bool writeRaw(const std::string& path, const std::vector<float>& v) {
    return brastel::test::writeFileBytes(
        path, std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float)));
}

// Seeded noise in [-amplitude, amplitude).
inline std::vector<float> noise(size_t n, float amplitude, unsigned seed) {
    std::vector<float> v(n);
    uint32_t state = seed * 2654435761u + 12345u;
    for (float& x : v) {
        state = state * 1664525u + 1013904223u;
        x = (static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f) * amplitude;
    }
    return v;
}

inline std::string fixture(const std::string& script) {
    return brastel::test::systemPython() + " " + brastel::test::sourcePath("tools/fixtures/" + script);
}
