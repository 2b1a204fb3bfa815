#pragma once
#include <algorithm>

// The cubic soft clipper y - c y^3 (c about 1/6) of the ladder filters' last
// stage. The cubic peaks at sqrt(2) and turns back beyond it, which inside a
// feedback loop runs away to infinity on loud input; held at its peak there,
// it stays a monotone clipper (about 0.943 at most).
inline float cubicSoftClip(float y, float c) {
    y = std::min(1.4142135f, std::max(-1.4142135f, y));
    return y - c * y * y * y;
}
