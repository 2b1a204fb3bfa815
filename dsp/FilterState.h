#pragma once
// Recursive filters start every block by setting each state value that is not
// zero or a normal number (subnormal, infinite, NaN) to 0, so one bad sample or
// a decay into subnormals cannot lock a filter up or slow it down.
#include <cmath>

inline void flushAbnormalState(float& v)
{
    const int kind = std::fpclassify(v);
    if (kind != FP_ZERO && kind != FP_NORMAL)
        v = 0.0f;
}

inline void flushAbnormalState(double& v)
{
    const int kind = std::fpclassify(v);
    if (kind != FP_ZERO && kind != FP_NORMAL)
        v = 0.0;
}

inline float withoutAbnormal(float v)
{
    flushAbnormalState(v);
    return v;
}
