/*
 * Evaluates tables over several axes by reducing them to one-dimensional rows along the innermost
 * axis. Each constructor builds one LookupTable per combination of outer nodes, in the order in
 * which lookup later indexes them. A lookup brackets every outer coordinate once, reads the rows
 * at the corners of those brackets, and blends the results from the inner axis outwards.
 */
#include "InterpolatedTables.h"

namespace {

// The casts only satisfy LookupTable's non-const parameters. The data is constant, so the row has
// to stay in borrowing mode and nothing may write through it.
std::unique_ptr<LookupTable> borrowedRow(const double* xs, const double* ys, int count) {
    return std::make_unique<LookupTable>(const_cast<double*>(xs), const_cast<double*>(ys), count,
                                         TableArrays::kBorrow);
}

// The bracketing pair of nodes by bisection; outside the nodes the end pair.
struct Bracket {
    double keys[2];
    int index[2];
    Bracket(const double* nodes, int count, double x) { findTableBracket(nodes, count, keys, index, 2, x); }
    // y0 and y1 must be the values at index[0] and index[1], in that order, because they are
    // paired with keys.
    double between(double y0, double y1, double x) const {
        const double values[2] = {y0, y1};
        return interpolateLinear(keys, values, x);
    }
};

} // namespace

InterpolatedTable3D::InterpolatedTable3D(const double* nodes1, int count1, const double* nodes2, int count2,
                                         const double* nodes3, int count3, const double* values)
    : nodes1_(nodes1), count1_(count1), nodes2_(nodes2), count2_(count2) {
    rows_.reserve(static_cast<size_t>(count1) * count2);
    // With counts 2, 3 and 4, nodes (1, 2) are row 1 * 3 + 2 = 5, whose values start at 5 * 4 =
    // 20.
    for (int i = 0; i < count1 * count2; ++i)
        rows_.push_back(borrowedRow(nodes3, values + static_cast<size_t>(i) * count3, count3));
}

InterpolatedTable3D::~InterpolatedTable3D() = default;

double InterpolatedTable3D::lookup(double x1, double x2, double x3) const {
    const Bracket b1(nodes1_, count1_, x1);
    const Bracket b2(nodes2_, count2_, x2);
    double along2[2];
    for (int a = 0; a < 2; ++a) {
        const size_t base = static_cast<size_t>(b1.index[a]) * count2_;
        along2[a] = b2.between(rows_[base + b2.index[0]]->lookup(x3), rows_[base + b2.index[1]]->lookup(x3), x2);
    }
    return b1.between(along2[0], along2[1], x1);
}

InterpolatedTable4D::InterpolatedTable4D(const double* nodes1, int count1, const double* nodes2, int count2,
                                         const double* nodes3, int count3, const double* nodes4, int count4,
                                         const double* values)
    : nodes1_(nodes1), count1_(count1), nodes2_(nodes2), count2_(count2), nodes3_(nodes3), count3_(count3) {
    const int rows = count1 * count2 * count3;
    rows_.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        rows_.push_back(borrowedRow(nodes4, values + static_cast<size_t>(i) * count4, count4));
}

InterpolatedTable4D::~InterpolatedTable4D() = default;

double InterpolatedTable4D::lookup(double x1, double x2, double x3, double x4) const {
    const Bracket b1(nodes1_, count1_, x1);
    const Bracket b2(nodes2_, count2_, x2);
    const Bracket b3(nodes3_, count3_, x3);
    double along2[2];
    for (int a = 0; a < 2; ++a) {
        double along3[2];
        for (int b = 0; b < 2; ++b) {
            // With count2 = 3 and count3 = 4, nodes (1, 2, 3) are row (1 * 3 + 2) * 4 + 3 = 23.
            // Each lookup reads eight rows.
            const size_t base = (static_cast<size_t>(b1.index[a]) * count2_ + b2.index[b]) * count3_;
            along3[b] = b3.between(rows_[base + b3.index[0]]->lookup(x4), rows_[base + b3.index[1]]->lookup(x4), x3);
        }
        along2[a] = b2.between(along3[0], along3[1], x2);
    }
    return b1.between(along2[0], along2[1], x1);
}
