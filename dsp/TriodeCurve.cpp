/*
 * Builds a piecewise cubic transfer curve from a table of knots and derives versions of it moved
 * to another operating point. The spline is solved once per accessor, on its first call, and then
 * shared as a constant. Segment coefficients run from the cubic term down to the constant and
 * apply to the absolute input u, so an evaluator needs no offset from the segment's start.
 * buildShiftedTriodeCurve relies on that form to move the curve by algebra alone.
 */
#include "TriodeCurve.h"

#include <algorithm>
#include <cmath>

const float triodeCurveKnots[kTriodeSegments + 1] = {
    // 0 .. 33: cut off
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 34 .. 63
    0.000078f, 0.00064327f, 0.001621f, 0.0030311f, 0.00482f, 0.0069105f, 0.0092504f,
    0.011816f, 0.014612f, 0.017663f, 0.020999f, 0.024647f, 0.02863f, 0.032964f,
    0.037658f, 0.042728f, 0.048222f, 0.054276f, 0.061205f, 0.069608f, 0.08047f,
    0.095172f, 0.11538f, 0.14272f, 0.17821f, 0.22174f, 0.27188f, 0.32646f, 0.38336f,
    0.44094f,
    // 64: u = 0
    0.49813f,
    // 65 .. 90
    0.55433f, 0.60921f, 0.66258f, 0.71417f, 0.76356f, 0.81011f, 0.85288f, 0.89069f,
    0.9223f, 0.94666f, 0.96337f, 0.97323f, 0.97917f, 0.98518f, 0.99061f, 0.99468f,
    0.99743f, 0.99918f, 1.0001f, 1.0005f, 1.0005f, 1.0004f, 1.0002f, 1.0001f, 1.0f, 1.0f,
    // 91 .. 128: saturated
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
};

// The 32 entries match the 0..31 range of triodeShiftIndex; both shift tables never decrease from
// one entry to the next.
const int32_t triodeBiasShifts[32] = {
    47, 53, 55, 57, 58, 59, 59, 60, 61, 61, 62, 62, 63, 63, 64, 65,
    65, 66, 66, 67, 67, 68, 69, 69, 70, 71, 71, 72, 73, 74, 76, 76,
};

const int32_t triodeBiasShiftsWide[32] = {
    31, 45, 53, 56, 57, 58, 59, 60, 61, 61, 62, 62, 63, 63, 64, 64,
    65, 66, 66, 67, 67, 68, 68, 69, 70, 71, 72, 73, 76, 84, 98, 98,
};

namespace {

static_assert(sizeof(triodeCurveKnots) / sizeof(triodeCurveKnots[0]) == kTriodeSegments + 1,
              "one knot per segment border");

// Natural cubic spline through the knots on the 0.115 grid, each segment's
// cubic re-expressed in the absolute input u.
TriodeCurve buildTriodeSpline()
{
    constexpr int n = kTriodeSegments; // intervals; knots 0..n
    const double h = kTriodeSegmentWidth;
    double y[n + 1];
    for (int i = 0; i <= n; ++i)
        y[i] = triodeCurveKnots[i];

    // Second derivatives M: M0 = Mn = 0, M[i-1] + 4 M[i] + M[i+1] = rhs[i].
    double m[n + 1] = {};
    double diagonal[n + 1] = {};
    double rhs[n + 1] = {};
    for (int i = 1; i < n; ++i) {
        diagonal[i] = 4.0;
        rhs[i] = 6.0 * (y[i + 1] - 2.0 * y[i] + y[i - 1]) / (h * h);
    }
    // Forward elimination of the tridiagonal system, whose off-diagonal entries are all 1:
    // diagonal[2] becomes 4 - 1/4 = 3.75. It starts at row 2 because M0 = 0 leaves row 1 nothing
    // to eliminate.
    for (int i = 2; i < n; ++i) {
        const double factor = 1.0 / diagonal[i - 1];
        diagonal[i] -= factor;
        rhs[i] -= factor * rhs[i - 1];
    }
    // Back substitution runs downwards, as each row needs the value above it; the first step reads
    // m[n], still 0 from the initializer.
    for (int i = n - 1; i >= 1; --i)
        m[i] = (rhs[i] - m[i + 1]) / diagonal[i];

    TriodeCurve curve{};
    for (int i = 0; i < n; ++i) {
        const double x = -static_cast<double>(kTriodeInputEdge) + h * i;
        const double a = y[i];
        const double b = (y[i + 1] - y[i]) / h - h * (2.0 * m[i] + m[i + 1]) / 6.0;
        const double c = m[i] / 2.0;
        const double d = (m[i + 1] - m[i]) / (6.0 * h);
        // Expands a + b(u - x) + c(u - x)^2 + d(u - x)^3 into powers of u. Large terms can cancel
        // when x is far from 0, so the work stays in double until these casts.
        curve.segments[i][0] = static_cast<float>(d);
        curve.segments[i][1] = static_cast<float>(c - 3.0 * d * x);
        curve.segments[i][2] = static_cast<float>(b - 2.0 * c * x + 3.0 * d * x * x);
        curve.segments[i][3] = static_cast<float>(a - b * x + c * x * x - d * x * x * x);
    }
    return curve;
}

} // namespace

const TriodeCurve& triodeTransferCurve()
{
    // A function-local static is initialized once, even when several threads make the first call
    // together; that call pays for the solve.
    static const TriodeCurve curve = buildTriodeSpline();
    return curve;
}

const TriodeCurve& triodeTransferCurveCopy()
{
    // A separate object with equal contents, so its address differs from that of
    // triodeTransferCurve.
    static const TriodeCurve curve = buildTriodeSpline();
    return curve;
}

int32_t triodeShiftIndex(float position)
{
    const float scaled = position * 32.0f;
    // The negated test also sends NaN to 0. The upper limit is checked before the cast, so
    // infinity never reaches the integer conversion; 0.5 gives 16.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 31.0f)
        return 31;
    return static_cast<int32_t>(scaled);
}

float buildShiftedTriodeCurve(const TriodeCurve& source, int32_t shift,
                              float target[kTriodeSegments][4])
{
    // Substitutes u + h for u in each cubic. Segment i still covers the source's interval, so the
    // segment must be chosen by u + h while its polynomial is given u.
    const float h = static_cast<float>(shift) * kTriodeSegmentWidth;
    for (int i = 0; i < kTriodeSegments; ++i) {
        const float a = source.segments[i][0];
        const float b = source.segments[i][1];
        const float c = source.segments[i][2];
        const float d = source.segments[i][3];
        target[i][0] = a;
        target[i][1] = 3.0f * a * h + b;
        target[i][2] = 3.0f * a * h * h + 2.0f * b * h + c;
        target[i][3] = a * h * h * h + b * h * h + c * h + d;
    }
    // Finds the segment that holds u = 0 after the shift: for shift 2 it is 66, whose constant
    // term is about knot 66, 0.60921. The clamp keeps large shifts of either sign inside the
    // table.
    const int32_t restSegment = std::clamp<int32_t>(64 + shift, 0, kTriodeSegments - 1);
    const float restLevel = target[restSegment][3];
    // Subtracting the rest level makes the output 0 at u = 0. It is copied beforehand because this
    // loop also overwrites the entry it came from.
    for (int i = 0; i < kTriodeSegments; ++i)
        target[i][3] -= restLevel;
    return restLevel;
}
