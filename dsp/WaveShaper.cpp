/*
 * Evaluates memoryless transfer curves from coefficients worked out in advance. setCurve turns
 * limits and knee starts into segment bounds and curve terms, and the curve functions then just
 * compare and evaluate, so setCurve has to run before samples are shaped. The block methods and
 * shape pick a curve by type, while shapeValue and softKneeCurve go straight to one curve and read
 * the stored coefficients as they stand.
 */
#include "WaveShaper.h"

#include <cmath>

namespace {

inline float waveShaperHardClip(const WaveShaper& s, float x)
{
    if (x > s.upperStart)
        return s.upperStart;
    if (x < s.lowerStart)
        return s.lowerStart;
    return x;
}

// The input passes unchanged between the knees and is held at a limit beyond the ends; a quadratic
// joins the two. With upper 1 and upperKnee 0.5, x = 1 gives -0.5 + 1.5 - 0.125 = 0.875.
inline float waveShaperParabolic(const WaveShaper& s, float x)
{
    if (x > s.upperStart) {
        if (x < s.upperEnd)
            return (s.upperCoef[0] * x + s.upperCoef[1]) * x + s.upperCoef[2];
        return s.upperLimit;
    }
    if (x < s.lowerStart) {
        if (x > s.lowerEnd)
            return (s.lowerCoef[0] * x + s.lowerCoef[1]) * x + s.lowerCoef[2];
        return s.lowerLimit;
    }
    return x;
}

inline float waveShaperSine(const WaveShaper& s, float x)
{
    if (x > s.upperStart) {
        if (x < s.upperEnd)
            return std::sin((x - s.upperCoef[1]) * s.upperCoef[2]) * s.upperCoef[0] + s.upperCoef[1];
        return s.upperLimit;
    }
    if (x < s.lowerStart) {
        if (x > s.lowerEnd)
            return std::sin((x - s.lowerCoef[1]) * s.lowerCoef[2]) * s.lowerCoef[0] + s.lowerCoef[1];
        return s.lowerLimit;
    }
    return x;
}

// Above the knee this equals x minus the type-1 curve for the same upper and upperKnee. With 1 and
// 0.5, x = 1 gives 0.125 and x = 2 gives 1.
inline float waveShaperThreshold(const WaveShaper& s, float x)
{
    if (x > s.upperEnd)
        return x - s.upperLimit;
    if (x > s.upperStart)
        return (s.lowerCoef[0] * x + s.lowerCoef[1]) * x + s.lowerCoef[2];
    return 0.0f;
}

inline float waveShaperGain(const WaveShaper& s, float x)
{
    if (x > s.upperStart) {
        if (x < s.upperEnd)
            return ((s.upperCoef[0] * x + s.upperCoef[1]) * x + s.upperCoef[2]) / x;
        return s.upperLimit / x;
    }
    if (x < s.lowerStart) {
        if (x > s.lowerEnd)
            return ((s.lowerCoef[0] * x + s.lowerCoef[1]) * x + s.lowerCoef[2]) / x;
        return s.lowerLimit / x;
    }
    // This branch also takes x = 0 as long as lowerStart <= 0 <= upperStart, which keeps the
    // divisions above away from zero.
    return 1.0f;
}

} // namespace

void WaveShaper::setCurve(int32_t newType, float upper, float lower, float upperKnee, float lowerKnee)
{
    type = newType;
    switch (newType) {
    case 0:
        upperStart = upper;
        lowerStart = lower;
        break;
    case 1:
    case 4: {
        upperStart = upperKnee;
        // The slope falls linearly from 1 to 0, so the knee is twice as wide as its rise: from 0.5
        // to a limit of 1 it ends at 1.5.
        upperEnd = 2.0f * upper - upperKnee;
        upperLimit = upper;
        const float a = -0.25f / (upper - upperKnee);
        upperCoef[0] = a;
        upperCoef[1] = -2.0f * (2.0f * upper - upperKnee) * a;
        upperCoef[2] = upperKnee * upperKnee * a;
        lowerStart = lowerKnee;
        lowerEnd = 2.0f * lower - lowerKnee;
        lowerLimit = lower;
        // With lower below lowerKnee the difference is negative and b positive: limit -1 and knee
        // -0.5 give b = 0.5 and an end at -1.5.
        const float b = -0.25f / (lower - lowerKnee);
        lowerCoef[0] = b;
        lowerCoef[1] = -2.0f * (2.0f * lower - lowerKnee) * b;
        lowerCoef[2] = lowerKnee * lowerKnee * b;
        break;
    }
    case 2: {
        const float d = upper - upperKnee;
        upperStart = upperKnee;
        // A quarter sine period of amplitude d starts with slope 1 and is level after pi/2 times
        // d; limit 1 and knee 0.5 end near 1.285.
        upperEnd = upperKnee + 1.5707964f * d;
        upperLimit = upper;
        upperCoef[0] = d;
        upperCoef[1] = upperKnee;
        upperCoef[2] = 1.0f / d;
        const float e = lower - lowerKnee;
        lowerStart = lowerKnee;
        lowerEnd = lowerKnee + 1.5707964f * e;
        lowerLimit = lower;
        lowerCoef[0] = e;
        lowerCoef[1] = lowerKnee;
        lowerCoef[2] = 1.0f / e;
        break;
    }
    case 3: {
        upperStart = upperKnee;
        upperEnd = 2.0f * upper - upperKnee;
        upperLimit = upper;
        // The terms expand c * (x - upperKnee)^2, which at upperEnd reaches upper - upperKnee with
        // slope 1, so it meets the line x - upperLimit smoothly.
        const float c = 1.0f / (4.0f * (upper - upperKnee));
        lowerCoef[0] = c;
        lowerCoef[1] = -2.0f * upperKnee * c;
        lowerCoef[2] = upperKnee * upperKnee * c;
        break;
    }
    default:
        break;
    }
}

float WaveShaper::shape(float x) const
{
    switch (type) {
    case 0: return waveShaperHardClip(*this, x);
    case 1: return waveShaperParabolic(*this, x);
    case 2: return waveShaperSine(*this, x);
    case 3: return waveShaperThreshold(*this, x);
    case 4: return waveShaperGain(*this, x);
    default: return x;
    }
}

void WaveShaper::process(float* x, int count) const
{
    // One loop per type keeps the type test out of the sample loop.
    switch (type) {
    case 0: for (int i = 0; i < count; ++i) x[i] = waveShaperHardClip(*this, x[i]); break;
    case 1: for (int i = 0; i < count; ++i) x[i] = waveShaperParabolic(*this, x[i]); break;
    case 2: for (int i = 0; i < count; ++i) x[i] = waveShaperSine(*this, x[i]); break;
    case 3: for (int i = 0; i < count; ++i) x[i] = waveShaperThreshold(*this, x[i]); break;
    case 4: for (int i = 0; i < count; ++i) x[i] = waveShaperGain(*this, x[i]); break;
    default: break;
    }
}

void WaveShaper::addDriven(float* x, int count, float drive) const
{
    // Type 4 yields a gain and not a sample, so it has no place in this sum.
    if (type < 0 || type > 3)
        return;
    for (int i = 0; i < count; ++i)
        x[i] = x[i] + shape(drive * x[i]);
}

void WaveShaper::residue(float* x, int count) const
{
    if (type != 1)
        return;
    for (int i = 0; i < count; ++i)
        x[i] = waveShaperParabolic(*this, x[i]) - x[i];
}

float WaveShaper::processMeasured(float* x, int count) const
{
    if (type < 0 || type > 4)
        return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float shaped = shape(x[i]);
        // x[i] must still hold the input here; storing the shaped value first would make every
        // difference zero.
        sum += std::fabs(x[i] - shaped);
        x[i] = shaped;
    }
    return sum;
}

float WaveShaper::shapeValue(float x) const
{
    return waveShaperParabolic(*this, x);
}

float softKneeCurve(const WaveShaper& shaper, float x)
{
    return waveShaperThreshold(shaper, x);
}
