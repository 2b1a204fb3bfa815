/*
 * Checks two grids of correction factors, 51 rows by 25 columns, and the routine that applies them
 * to a second-order section. An analyser callback supplies the section's frequency and damping,
 * these pick a point in each grid, and the section is rebuilt from the corrected values. A fake
 * analyser makes that point known in advance.
 */
#include "CorrectionGrids.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Factors have to be positive throughout, because the corrected frequency and damping are products
// with them and must not vanish or change sign.
TEST(CorrectionGrids, KnownValues) {
    const CorrectionGrids& g = CorrectionGrids::shared();
    EXPECT_EQ(g.value(0, 0, 0), 1.0);
    EXPECT_EQ(g.value(1, 0, 0), 1.0);
    EXPECT_NEAR(g.value(0, 50, 0), 0.5758, 1e-12);
    EXPECT_NEAR(g.value(0, 50, 24), 0.1407, 1e-12);
    EXPECT_NEAR(g.value(1, 50, 0), 25.4472, 1e-12);
    EXPECT_NEAR(g.value(1, 50, 24), 0.1586, 1e-12);
    EXPECT_DOUBLE_EQ(CorrectionGrids::rowKey(50), 1.0);
    EXPECT_DOUBLE_EQ(CorrectionGrids::columnKey(24), 1.2);
    for (int grid : {0, 1})
        for (int r = 0; r < 51; ++r)
            for (int c = 0; c < 25; ++c)
                ASSERT_GT(g.value(grid, r, c), 0.0);
}

// Rows are 0.02 apart and columns 0.05, so (0.4, 0.5) hits entry (20, 10) and (0.51, 0.325) falls
// midway between rows 25 and 26 and columns 6 and 7. Coordinates outside the grid use the nearest
// edge, and NaN counts as the first entry.
TEST(CorrectionGrids, EvaluateInterpolatesAndHoldsTheEdges) {
    const CorrectionGrids& g = CorrectionGrids::shared();
    EXPECT_DOUBLE_EQ(g.evaluate(0, 1.0, 0.0), g.value(0, 50, 0));
    EXPECT_NEAR(g.evaluate(1, 1.0, 1.2), g.value(1, 50, 24), 1e-12);
    EXPECT_DOUBLE_EQ(g.evaluate(0, 0.4, 0.5), g.value(0, 20, 10));
    const double mid = g.evaluate(1, 0.51, 0.325);
    const double a = g.value(1, 25, 6) + (g.value(1, 25, 7) - g.value(1, 25, 6)) * 0.5;
    const double b = g.value(1, 26, 6) + (g.value(1, 26, 7) - g.value(1, 26, 6)) * 0.5;
    EXPECT_NEAR(mid, a + (b - a) * 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(g.evaluate(0, -3.0, -1.0), g.value(0, 0, 0));
    EXPECT_DOUBLE_EQ(g.evaluate(1, 7.0, 9.0), g.value(1, 50, 24));
    EXPECT_DOUBLE_EQ(g.evaluate(1, NAN, NAN), g.value(1, 0, 0));
}

// The fake analyser hands out these two values, so a test sets both before it calls
// correctSection.
double gFrequency;
double gDamping;

void fakeAnalyser(double result[6], int order, const double* first, const double*, double) {
    // The section arrives normalised.
    EXPECT_EQ(order, 2);
    EXPECT_DOUBLE_EQ(first[2], 1.0);
    result[0] = 2.0;
    result[1] = 0.0;
    result[2] = 0.0;
    result[3] = gDamping;
    result[4] = gFrequency;
    result[5] = 3.0;
}

// Coefficients run from the constant term up, and {4, 2, 2} is divided by its last entry before
// analysis. The result is w * w, d * w, 1, with w scaled by grid 0 and d by grid 1; column
// coordinate 1 is index 20, as 20 * 0.05 = 1.
TEST(CorrectionGrids, CorrectSectionRewritesTheSection) {
    const CorrectionGrids& g = CorrectionGrids::shared();
    const double fs = 48000.0;
    gFrequency = 2.0 * fs * M_PI;  // row coordinate 1
    gDamping = 10.0;                // column coordinate 1
    double first[3] = {4.0, 2.0, 2.0};
    double second[3] = {2.0, 0.0, 6.0};
    ASSERT_TRUE(g.correctSection(2, first, second, fs, fakeAnalyser));
    const double w = gFrequency * g.value(0, 50, 20);
    const double d = gDamping * g.value(1, 50, 20);
    EXPECT_NEAR(first[0], w * w, 1e-6 * w * w);
    EXPECT_NEAR(first[1], d * w, 1e-6 * d * w);
    EXPECT_EQ(first[2], 1.0);
    EXPECT_EQ(second[0], 0.0);
    EXPECT_EQ(second[1], 0.0);
    EXPECT_EQ(second[2], 6.0);
}

// Both grids hold 1 at entry (0, 0), so the analysed frequency and damping go into the rebuilt
// section uncorrected.
TEST(CorrectionGrids, LowFrequencySectionsAreLeftAsTheyAre) {
    const CorrectionGrids& g = CorrectionGrids::shared();
    const double fs = 44100.0;
    gFrequency = fs * M_PI / 500.0;  // row coordinate 0
    gDamping = 0.1;                  // column coordinate 0
    double first[3] = {1.0, 1.0, 1.0};
    double second[3] = {0.0, 0.0, 1.0};
    ASSERT_TRUE(g.correctSection(2, first, second, fs, fakeAnalyser));
    EXPECT_NEAR(first[0], gFrequency * gFrequency, 1e-9 * gFrequency * gFrequency);
    EXPECT_NEAR(first[1], gDamping * gFrequency, 1e-9);
}

// A zero last coefficient cannot be normalised, so the call returns false before writing anything.
TEST(CorrectionGrids, UnusableSectionsAreLeftUnchanged) {
    const CorrectionGrids& g = CorrectionGrids::shared();
    double first[3] = {1.0, 2.0, 0.0};
    double second[3] = {3.0, 4.0, 5.0};
    EXPECT_FALSE(g.correctSection(2, first, second, 44100.0, fakeAnalyser));
    EXPECT_EQ(first[1], 2.0);
    EXPECT_EQ(second[2], 5.0);
    // Restored to 1 so that the calls below are refused for their order or null analyser alone.
    first[2] = 1.0;
    EXPECT_FALSE(g.correctSection(3, first, second, 44100.0, fakeAnalyser));
    EXPECT_FALSE(g.correctSection(-1, first, second, 44100.0, fakeAnalyser));
    EXPECT_FALSE(g.correctSection(2, first, second, 44100.0, nullptr));
    EXPECT_EQ(first[0], 1.0);
}

} // namespace
