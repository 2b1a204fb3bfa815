#pragma once
// Small pieces the echo and reverb units share: a unit text copy, the clamp
// into 0..1, a direct-form-I biquad in double precision and the gain glide
// that moves by a fixed step towards its target.
#include "EffectUnit.h"

#include <cstring>

namespace echoparts {

inline void copyText(char* to, const char* from)
{
    std::strncpy(to, from, kEffectTextSize - 1);
    to[kEffectTextSize - 1] = '\0';
}

inline float clampUnit(float v) { return v > 1.0f ? 1.0f : (v >= 0.0f ? v : 0.0f); }

// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 with normalised coefficients.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    void clearState() { x1 = x2 = y1 = y2 = 0.0; }
    // b0 b1 b2 a1 a2.
    void coefficients(double out[5]) const
    {
        out[0] = b0;
        out[1] = b1;
        out[2] = b2;
        out[3] = a1;
        out[4] = a2;
    }
};

// A gain that moves by its step towards its target and lands on it when a
// step reaches or passes it.
struct GainGlide {
    float target = 0.0f, step = 0.001f, current = 0.0f;
    // A new target with a step of the given size towards it.
    void aim(float to, float size = 0.001f)
    {
        target = to;
        step = to < current ? -size : size;
    }
    void advance()
    {
        if (current == target)
            return;
        current += step;
        if ((step > 0.0f && current >= target) || (step < 0.0f && current <= target))
            current = target;
    }
};

} // namespace echoparts
