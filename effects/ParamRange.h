#pragma once
// The mapping between a processor parameter's normalised value (0 to 1) and
// its real value (hertz, decibels, a mode number...): a curve type with a
// minimum and a maximum, in the parameter's own unit.
//
// Curve types:
//   0 linear (the only type whose minimum may exceed its maximum)
//   1 exponential
//   2 stepped: linear, rounded to a whole number (halves away from zero)
//   3 linear with off: x = 0 gives -1000
//   4 exponential with ends: x = 0 gives 0, x = 1 gives 1000
//   5 bipolar exponential: 0 at the centre, +-lo..hi outwards
//   6 reverse exponential
//   7 bipolar gain around 1: lo..1 below the centre, 1..hi above
//   8 two-slope linear with off: the lower half covers two thirds
// Any larger type converts like type 0 and clamps into [minimum, maximum].
// The conversions run in double precision from the float inputs and round once.
#include <cstdint>

struct ParamRange {
    uint32_t type;
    float minimum;
    float maximum;

    // Real value of normalised x (x is not clamped).
    float toValue(float x) const;
    // Clamps value in place to the range, then returns its normalised position.
    float toNormalized(float& value) const;
};
