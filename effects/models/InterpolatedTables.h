#pragma once
// Tables of values over three or four axes, read by piecewise-linear
// interpolation along each axis. The innermost axis of every row is a
// LookupTable that borrows its x values and its row of the constant data, so
// the values themselves are never copied. Beyond an axis's ends a lookup
// extends the end pair of nodes linearly.
#include "LookupTable.h"

#include <memory>
#include <vector>

class InterpolatedTable3D {
public:
    // values: first axis outermost, third innermost; the row for nodes (i, j)
    // starts at (count2 * i + j) * count3. Node arrays and values are borrowed
    // and must outlive the table.
    InterpolatedTable3D(const double* nodes1, int count1, const double* nodes2, int count2,
                        const double* nodes3, int count3, const double* values);
    ~InterpolatedTable3D();
    InterpolatedTable3D(const InterpolatedTable3D&) = delete;
    InterpolatedTable3D& operator=(const InterpolatedTable3D&) = delete;

    double lookup(double x1, double x2, double x3) const;

private:
    const double* nodes1_;
    int count1_;
    const double* nodes2_;
    int count2_;
    std::vector<std::unique_ptr<LookupTable>> rows_;
};

class InterpolatedTable4D {
public:
    // The row for nodes (i, j, k) starts at ((count2 * i + j) * count3 + k) * count4.
    InterpolatedTable4D(const double* nodes1, int count1, const double* nodes2, int count2,
                        const double* nodes3, int count3, const double* nodes4, int count4,
                        const double* values);
    ~InterpolatedTable4D();
    InterpolatedTable4D(const InterpolatedTable4D&) = delete;
    InterpolatedTable4D& operator=(const InterpolatedTable4D&) = delete;

    double lookup(double x1, double x2, double x3, double x4) const;

private:
    const double* nodes1_;
    int count1_;
    const double* nodes2_;
    int count2_;
    const double* nodes3_;
    int count3_;
    std::vector<std::unique_ptr<LookupTable>> rows_;
};
