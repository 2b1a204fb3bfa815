#include "LookupTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

double* array(std::initializer_list<double> values) {
    double* a = new double[values.size()];
    std::copy(values.begin(), values.end(), a);
    return a;
}

// A table over both variants' lookups, holding the arrays once.
class EvenAndSorted : public EvenStepLookupTable, public LookupTable {
public:
    EvenAndSorted(double* xs, double* ys, int n)
        : TableArrays(xs, ys, n, kAdopt), EvenStepLookupTable(xs, ys, n, kAdopt, 0.0),
          LookupTable(xs, ys, n, kAdopt) {}
};

} // namespace

// Inside the table the variants agree; outside, the bisecting table extends
// its end segments while the even and unit variants hold the end values.
TEST(LookupTable, VariantsAndTheirEnds) {
    double xs[] = {1.0, 2.0, 3.0, 4.0};
    double ys[] = {10.0, 30.0, 20.0, 0.0};
    const LookupTable sorted(xs, ys, 4, TableArrays::kBorrow);
    const EvenStepLookupTable even(xs, ys, 4, TableArrays::kBorrow, 0.0);
    const UnitStepLookupTable unit(xs, ys, 4, TableArrays::kBorrow);
    EXPECT_DOUBLE_EQ(even.step(), 1.0);
    struct Case {
        double x, inside, extended, held;
    } cases[] = {
        {1.0, 10.0, 10.0, 10.0}, {1.5, 20.0, 20.0, 20.0}, {2.25, 27.5, 27.5, 27.5}, {3.5, 10.0, 10.0, 10.0},
        {0.5, 0.0, 0.0, 10.0},   {5.0, 0.0, -20.0, 0.0},  {4.0, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(sorted.lookup(c.x), c.extended) << c.x;
        EXPECT_DOUBLE_EQ(lookupSorted(xs, ys, 4, c.x), c.extended) << c.x;
        EXPECT_DOUBLE_EQ(even.lookup(c.x), c.held) << c.x;
        EXPECT_DOUBLE_EQ(unit.lookup(c.x), c.held) << c.x;
    }
}

TEST(LookupTable, UnevenKeysBisect) {
    double xs[] = {0.0, 0.1, 1.0, 10.0, 100.0};
    double ys[] = {0.0, 1.0, 2.0, 3.0, 4.0};
    const LookupTable t(xs, ys, 5, TableArrays::kCopy);
    EXPECT_DOUBLE_EQ(t.lookup(0.05), 0.5);
    EXPECT_DOUBLE_EQ(t.lookup(5.5), 2.5);
    EXPECT_DOUBLE_EQ(t.lookup(55.0), 3.5);
    // The copy is the table's own.
    xs[1] = 0.2;
    EXPECT_DOUBLE_EQ(t.lookup(0.05), 0.5);
}

TEST(LookupTable, EvenStepGivenExplicitly) {
    double xs[] = {0.0, 0.5, 1.0};
    double ys[] = {0.0, 1.0, 4.0};
    const EvenStepLookupTable t(xs, ys, 3, TableArrays::kBorrow, 0.5);
    EXPECT_DOUBLE_EQ(t.lookup(0.75), 2.5);
    EXPECT_DOUBLE_EQ(t.lookup(2.0), 4.0);
}

TEST(LookupTable, BracketModes) {
    double xs[] = {0.0, 0.3, 0.6, 0.9, 1.2};
    double keys[2];
    int idx[2];
    // Even spacing: 1 / 0.3 rounded gives 3 intervals per unit.
    findTableBracket(xs, 5, keys, idx, 1, 0.7);
    EXPECT_EQ(idx[0], 2);
    EXPECT_EQ(idx[1], 3);
    findTableBracket(xs, 5, keys, idx, 2, 0.7);
    EXPECT_EQ(idx[0], 2);
    EXPECT_EQ(idx[1], 3);
    EXPECT_DOUBLE_EQ(keys[0], 0.6);
    EXPECT_DOUBLE_EQ(keys[1], 0.9);
    // Outside the table the spacing modes give one end point twice, bisection
    // the end segment.
    findTableBracket(xs, 5, keys, idx, 1, 7.0);
    EXPECT_EQ(idx[0], 4);
    EXPECT_EQ(idx[1], 4);
    findTableBracket(xs, 5, keys, idx, 0, -3.0);
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(idx[1], 0);
    findTableBracket(xs, 5, keys, idx, 2, -3.0);
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(idx[1], 1);
    // A huge x does not overflow the index.
    findTableBracket(xs, 5, keys, idx, 0, 1e300);
    EXPECT_EQ(idx[0], 4);
    const double values[2] = {1.0, 3.0};
    const double pair[2] = {0.6, 0.9};
    EXPECT_DOUBLE_EQ(interpolateLinear(pair, values, 0.75), 2.0);
}

// Adopted and copied-then-freed arrays are released with the table (the
// sanitizer build reports a leak or a double free otherwise); borrowed ones stay.
TEST(LookupTable, OwnershipModes) {
    {
        EvenAndSorted t(array({0.0, 1.0, 2.0}), array({0.0, 2.0, 8.0}), 3);
        EXPECT_DOUBLE_EQ(t.EvenStepLookupTable::lookup(1.5), 5.0);
        EXPECT_DOUBLE_EQ(t.LookupTable::lookup(3.0), 14.0);
    }
    {
        const LookupTable t(array({0.0, 1.0}), array({1.0, 2.0}), 2, TableArrays::kCopyAndFree);
        EXPECT_DOUBLE_EQ(t.lookup(0.5), 1.5);
    }
    double xs[] = {0.0, 1.0};
    double ys[] = {5.0, 6.0};
    {
        const TableHolder held(xs, ys, 2, TableArrays::kBorrow);
        EXPECT_EQ(held.x(), xs);
        EXPECT_EQ(held.count(), 2);
    }
    EXPECT_DOUBLE_EQ(ys[1], 6.0);
}
