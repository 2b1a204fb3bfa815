#pragma once
// Signals for the effect tests, and raw float files to hand them to outside tools.
#include "TestSupport.h"

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// Uniform noise in [-1, 1), the same for the same seed.
inline std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = uniform(generator);
    return v;
}

// Raw native float32 files.
inline void writeFloats(const std::string& path, const std::vector<float>& v)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
}

inline std::vector<float> readFloats(const std::string& path)
{
    const std::string bytes = brastel::test::readFileBytes(path);
    std::vector<float> v(bytes.size() / sizeof(float));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
    return v;
}
