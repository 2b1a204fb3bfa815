#pragma once
// The normalised triode transfer characteristic shared by the circuit stages,
// and the tables that turn an operating position into a curve shift.
//
// The curve is 128 cubic segments of width 0.115 over the inputs -7.36 to
// +7.36; segment i covers [-7.36 + 0.115 i, -7.36 + 0.115 (i + 1)). Each
// segment holds c3, c2, c1, c0 of a cubic in the absolute input u:
// value = ((c3 u + c2) u + c1) u + c0. The curve rises from 0 to 1.
#include <cstdint>

constexpr int kTriodeSegments = 128;
constexpr float kTriodeSegmentWidth = 0.115f;
constexpr float kTriodeInputEdge = 7.36f;

struct TriodeCurve {
    float segments[kTriodeSegments][4];
};

// The curve at the 129 segment borders (index i at u = -7.36 + 0.115 i): the
// knots the segments interpolate.
extern const float triodeCurveKnots[kTriodeSegments + 1];

// The shared curve (a natural cubic spline through the knots), and a second,
// identical copy whose identity tells the blended stage which shift table
// belongs to its active curve. Built on first use.
const TriodeCurve& triodeTransferCurve();
const TriodeCurve& triodeTransferCurveCopy();

// Segment numbers by operating position in 32 steps; entry - 65 is the shift.
extern const int32_t triodeBiasShifts[32];
extern const int32_t triodeBiasShiftsWide[32];

// Index into a shift table for a position in 0..1 (times 32, truncated),
// clamped to the table; NaN gives 0.
int32_t triodeShiftIndex(float position);

// Copies `source` shifted by `shift` segments into `target`: target's segment i
// evaluated at u is source segment i evaluated at u + shift * 0.115. Then the
// shifted curve's value at u = 0 is subtracted from every segment and
// returned. `shift` must lie within -64..63.
float buildShiftedTriodeCurve(const TriodeCurve& source, int32_t shift,
                              float target[kTriodeSegments][4]);

// One sample through a shifted curve: below the first segment 0 - restLevel,
// beyond the last 1 - restLevel.
inline float evaluateShiftedTriodeCurve(const float curve[kTriodeSegments][4], int32_t shift,
                                        float restLevel, float u)
{
    float position = (u + kTriodeInputEdge) / kTriodeSegmentWidth;
    // Far outside the grid (and NaN) the integer conversion would overflow.
    if (!(position > -1000.0f))
        position = -1000.0f;
    else if (position > 1000.0f)
        position = 1000.0f;
    const int32_t segment = static_cast<int32_t>(position) + shift;
    if (segment < 0)
        return 0.0f - restLevel;
    if (segment > kTriodeSegments - 1)
        return 1.0f - restLevel;
    const float* c = curve[segment];
    return ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
}
