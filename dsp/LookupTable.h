#pragma once

// One-dimensional tables of strictly increasing x values and their y values
// with piecewise-linear lookup, in three variants that differ in how they find
// the interval. The arrays live in the virtual base TableArrays, so a class can
// combine several lookup parts over one pair of arrays. Tables have at least
// two points.
class TableArrays {
public:
    // How the constructor takes the arrays (allocated with new[]).
    enum Ownership {
        kAdopt = 0,          // keeps the given arrays and frees them when destroyed
        kBorrow = 1,         // keeps the given arrays and never frees them
        kCopyAndFree = 2,    // copies them and frees the given arrays at once
        kCopy = 3,           // copies them; the caller keeps its arrays
    };

    TableArrays(double* xs, double* ys, int count, int ownership);
    virtual ~TableArrays();
    TableArrays(const TableArrays&) = delete;
    TableArrays& operator=(const TableArrays&) = delete;

    const double* x() const { return xs_; }
    const double* y() const { return ys_; }
    int count() const { return count_; }

protected:
    double* xs_;
    double* ys_;
    int count_;
    int ownership_;
};

// The arrays alone, without a lookup.
class TableHolder : public virtual TableArrays {
public:
    TableHolder(double* xs, double* ys, int count, int ownership) : TableArrays(xs, ys, count, ownership) {}
};

// Evenly spaced x: the interval index is floor((x - x[0]) / step). Below the
// table y[0], beyond it y[count - 1].
class EvenStepLookupTable : public virtual TableArrays {
public:
    // A step of 0 means |x[1] - x[0]|.
    EvenStepLookupTable(double* xs, double* ys, int count, int ownership, double step);
    double lookup(double x) const;
    double step() const { return step_; }

protected:
    double step_;
    double invStep_;
};

// Unit-spaced x: the interval index is floor(x - x[0]); ends as the even variant.
class UnitStepLookupTable : public virtual TableArrays {
public:
    UnitStepLookupTable(double* xs, double* ys, int count, int ownership)
        : TableArrays(xs, ys, count, ownership) {}
    double lookup(double x) const;
};

// Arbitrary sorted x: bisection. Outside the table the first or last segment
// is extended (linear extrapolation).
class LookupTable : public virtual TableArrays {
public:
    LookupTable(double* xs, double* ys, int count, int ownership) : TableArrays(xs, ys, count, ownership) {}
    double lookup(double x) const;
};

// The interval around x: mode 0 unit spacing, 1 even spacing (the inverse step
// rounded to the nearest integer), any other mode bisection. Writes the lower
// and upper index, each clamped to 0..count - 1, and their x values. Outside
// the table modes 0 and 1 give the same end point twice.
void findTableBracket(const double* xs, int count, double keys[2], int indices[2], int mode, double x);
// y0 + (y1 - y0) (x - x0) / (x1 - x0); x0 and x1 must differ.
double interpolateLinear(const double keys[2], const double values[2], double x);
// Bisection and interpolation on plain arrays, with LookupTable's end rules.
double lookupSorted(const double* xs, const double* ys, int count, double x);
