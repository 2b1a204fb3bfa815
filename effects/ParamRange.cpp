/*
 * Maps a position x to a parameter value and back, with one formula per curve type. Both methods
 * switch on the same type, and toNormalized inverts the curve that toValue evaluates, apart from
 * the special end and centre values. Neither checks the limits: they must differ, and the
 * exponential curves also need them nonzero and of equal sign, because they use hi / lo.
 */
#include "ParamRange.h"

#include <algorithm>
#include <cmath>

namespace {

// Sorts the bounds first, so a descending range works too: with minimum 10 and maximum 0, 12
// clamps to 10, and 4 gives x = (4 - 10) / (0 - 10) = 0.6.
double clampTo(double v, double a, double b)
{
    const double lower = std::min(a, b), upper = std::max(a, b);
    return v < lower ? lower : (v > upper ? upper : v);
}

} // namespace

float ParamRange::toValue(float xf) const
{
    const double lo = minimum, hi = maximum, x = xf;
    switch (type) {
    case 1:
        return static_cast<float>(lo * std::pow(hi / lo, x));
    case 2: {
        const double v = lo + (hi - lo) * x;
        return static_cast<float>(std::trunc(v < 0.0 ? v - 0.5 : v + 0.5));
    }
    case 3:
        return xf == 0.0f ? -1000.0f : static_cast<float>(lo + (hi - lo) * x);
    case 4:
        if (xf == 0.0f)
            return 0.0f;
        if (xf == 1.0f)
            return 1000.0f;
        return static_cast<float>(lo * std::pow(hi / lo, x));
    case 5:
        // The centre needs its own case because both curves meet it at +-lo, not 0. With lo 1 and
        // hi 100, x = 0.75 gives 10 and x = 0.25 gives -10.
        if (xf == 0.5f)
            return 0.0f;
        if (xf > 0.5f)
            return static_cast<float>(lo * std::pow(hi / lo, 2.0 * (x - 0.5)));
        return static_cast<float>(-lo * std::pow(hi / lo, 2.0 * (0.5 - x)));
    case 6:
        // The exponential curve mirrored, steepest near the minimum: with lo 1 and hi 100, x = 0.5
        // gives 101 - 10 = 91.
        return static_cast<float>((hi + lo) - lo * std::pow(hi / lo, 1.0 - x));
    case 7:
        if (xf == 0.5f)
            return 1.0f;
        if (xf < 0.5f)
            return static_cast<float>(lo * std::pow(1.0 / lo, 2.0 * x));
        return static_cast<float>(std::pow(hi, 2.0 * (x - 0.5)));
    case 8:
        if (xf == 0.0f)
            return -1000.0f;
        // Both slopes meet at two thirds of the range: for -60 to 0, x = 0.5 gives -20 from either
        // formula.
        if (xf <= 0.5f)
            return static_cast<float>(lo + (hi - lo) * 4.0 * x / 3.0);
        return static_cast<float>(lo + (hi - lo) * (2.0 * x + 1.0) / 3.0);
    default:
        return static_cast<float>(lo + (hi - lo) * x);
    }
}

float ParamRange::toNormalized(float& value) const
{
    const double lo = minimum, hi = maximum;
    double v = value;
    double x;
    switch (type) {
    case 0:
        v = clampTo(v, lo, hi);
        x = (v - lo) / (hi - lo);
        break;
    case 1:
    case 4:
        v = clampTo(v, lo, hi);
        x = std::log(v / lo) / std::log(hi / lo);
        break;
    case 2:
        v = clampTo(v, lo, hi);
        x = (v - lo) / (hi - lo);
        break;
    case 3:
        // Only the top is clamped, so an off value of -1000 stays in value and maps to 0.
        if (v > hi)
            v = hi;
        x = v < lo ? 0.0 : (v - lo) / (hi - lo);
        break;
    case 5:
        v = clampTo(v, -hi, hi);
        // No x but the centre leads between -lo and lo, so such values map to 0.5 and are left as
        // they are.
        if (v > -lo && v < lo)
            x = 0.5;
        else if (v > 0.0)
            x = 0.5 + 0.5 * std::log(v / lo) / std::log(hi / lo);
        else
            x = 0.5 - 0.5 * std::log(-v / lo) / std::log(hi / lo);
        break;
    case 6:
        v = clampTo(v, lo, hi);
        x = 1.0 - std::log((hi + lo - v) / lo) / std::log(hi / lo);
        break;
    case 7:
        v = clampTo(v, lo, hi);
        if (v == 1.0)
            x = 0.5;
        else if (v < 1.0)
            x = 0.5 * std::log(v / lo) / std::log(1.0 / lo);
        else
            x = 0.5 + 0.5 * std::log(v) / std::log(hi);
        break;
    case 8:
        if (v > hi)
            v = hi;
        if (v < lo)
            x = 0.0;
        else if (v <= lo + 2.0 * (hi - lo) / 3.0)
            x = 3.0 * (v - lo) / (4.0 * (hi - lo));
        else
            x = 3.0 * (v - lo) / (2.0 * (hi - lo)) - 0.5;
        break;
    default:
        v = v < lo ? lo : (v > hi ? hi : v);
        x = (v - lo) / (hi - lo);
        break;
    }
    value = static_cast<float>(v);
    return static_cast<float>(x);
}
