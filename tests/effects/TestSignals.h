#pragma once
// Signals for the effect tests, and raw float files to hand them to outside tools.
#include "TestSupport.h"

#include <algorithm>
#include <cmath>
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

// y[n] = sum h[k] x[n - k] for the length of x, in double.
inline std::vector<float> directConvolution(const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<float> y(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        double sum = 0.0;
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            sum += double(h[k]) * x[n - k];
        y[n] = float(sum);
    }
    return y;
}

inline float worstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}
