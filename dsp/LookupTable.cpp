/*
 * Finds the interval around x and interpolates linearly in it. The even and unit tables compute
 * the interval from the spacing and hold the end values outside, while bisection takes any
 * ascending spacing and extends the outer segments. findTableBracket and interpolateLinear split
 * the same work into two calls.
 */
#include "LookupTable.h"

#include <algorithm>
#include <cmath>

namespace {

double* copyOf(const double* values, int count) {
    double* copy = new double[count];
    std::copy(values, values + count, copy);
    return copy;
}

// lo and hi bracket x; outside the table they are the first or the last two points.
void bisect(const double* xs, int count, double x, int& lo, int& hi) {
    lo = 0;
    hi = count - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) >> 1;
        if (x < xs[mid])
            hi = mid;
        else
            lo = mid;
    }
}

double interpolateBisected(const double* xs, const double* ys, int count, int lo, int hi, double x) {
    if (lo < 0 || hi < lo || hi >= count)
        return lo < 0 ? ys[0] : ys[count - 1];
    // A single point gives lo == hi, where the divisor below would be zero.
    if (hi == lo)
        return ys[lo];
    return ys[lo] + (ys[hi] - ys[lo]) * (x - xs[lo]) / (xs[hi] - xs[lo]);
}

// The end rules of the even and unit variants for an interval index i.
double clampedSegment(const double* xs, const double* ys, int count, double index, double scale, double x) {
    // The negated test also sends a NaN index to the first value, and both ends are settled in
    // double before the cast to int.
    if (!(index >= 0.0))
        return ys[0];
    if (index + 1.0 >= count)
        return ys[count - 1];
    const int i = static_cast<int>(index);
    return ys[i] + (ys[i + 1] - ys[i]) * scale * (x - xs[i]);
}

} // namespace

// As TableArrays is a virtual base, the most derived class runs this constructor; a class joining
// several lookups must initialise it itself.
TableArrays::TableArrays(double* xs, double* ys, int count, int ownership)
    : xs_(xs), ys_(ys), count_(count), ownership_(ownership) {
    if (ownership == kCopyAndFree || ownership == kCopy) {
        xs_ = copyOf(xs, count);
        ys_ = copyOf(ys, count);
        if (ownership == kCopyAndFree) {
            delete[] xs;
            delete[] ys;
        }
    }
}

TableArrays::~TableArrays() {
    if (ownership_ != kBorrow) {
        delete[] xs_;
        delete[] ys_;
    }
}

EvenStepLookupTable::EvenStepLookupTable(double* xs, double* ys, int count, int ownership, double step)
    : TableArrays(xs, ys, count, ownership) {
    // Reads the member xs_, since with kCopyAndFree the argument xs is already freed here.
    step_ = step != 0.0 ? step : std::fabs(xs_[1] - xs_[0]);
    invStep_ = 1.0 / step_;
}

double EvenStepLookupTable::lookup(double x) const {
    const double index = std::floor((x - xs_[0]) * invStep_);
    return clampedSegment(xs_, ys_, count_, index, invStep_, x);
}

double UnitStepLookupTable::lookup(double x) const {
    const double index = std::floor(x - xs_[0]);
    return clampedSegment(xs_, ys_, count_, index, 1.0, x);
}

double LookupTable::lookup(double x) const {
    return lookupSorted(xs_, ys_, count_, x);
}

void findTableBracket(const double* xs, int count, double keys[2], int indices[2], int mode, double x) {
    int lo, hi;
    if (mode == 0 || mode == 1) {
        // Rounding removes the error in the difference, so a step of 0.1 counts as 10 intervals
        // per unit.
        const double perUnit = mode == 0 ? 1.0 : std::round(1.0 / std::fabs(xs[1] - xs[0]));
        const double index = std::floor((x - xs[0]) * perUnit);
        // Held to the table before the conversion, so no x overflows the index.
        const double held = std::min(std::max(index, 0.0), static_cast<double>(count - 1));
        lo = static_cast<int>(held);
        hi = std::min(lo + (index >= 0.0 ? 1 : 0), count - 1);
    } else {
        bisect(xs, count, x, lo, hi);
    }
    // Equal indices mean equal keys, a zero divisor in interpolateLinear, so callers must handle
    // that case first.
    indices[0] = lo;
    indices[1] = hi;
    keys[0] = xs[lo];
    keys[1] = xs[hi];
}

double interpolateLinear(const double keys[2], const double values[2], double x) {
    return values[0] + (values[1] - values[0]) * (x - keys[0]) / (keys[1] - keys[0]);
}

double lookupSorted(const double* xs, const double* ys, int count, double x) {
    int lo, hi;
    // Beyond the last x the final segment continues: xs 0, 1, 3 and ys 0, 2, 4 give 6 at x = 5.
    bisect(xs, count, x, lo, hi);
    return interpolateBisected(xs, ys, count, lo, hi, x);
}
