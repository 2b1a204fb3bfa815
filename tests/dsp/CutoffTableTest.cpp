/*
 * Checks a 512-entry table whose first half holds filter coefficients for 256 cutoff steps and
 * whose second half holds the damping values of the same steps. setSampleRate() derives the first
 * half as 2 sin(pi f / (4 rate)) and copies the second unchanged, so only the first depends on the
 * rate.
 */
#include "CutoffTable.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using brastel::test::runCommand;
using brastel::test::systemPython;

TEST(CutoffTable, AnchorRowsAndMonotonicSteps) {
    struct Row {
        int step;
        float hz, damping;
    } rows[] = {{0, 17.125f, 0.0018916f},  {64, 174.974f, 0.0171208f},  {128, 1454.2f, 0.146634f},
                {192, 7033.4f, 0.921888f}, {254, 17141.805f, 2.95769f}, {255, 18318.0f, 3.0f}};
    for (const Row& r : rows) {
        EXPECT_FLOAT_EQ(CutoffTable::kCutoffHz[r.step], r.hz) << r.step;
        EXPECT_FLOAT_EQ(CutoffTable::kDamping[r.step], r.damping) << r.step;
    }
    for (int i = 1; i < 256; ++i) {
        EXPECT_GT(CutoffTable::kCutoffHz[i], CutoffTable::kCutoffHz[i - 1]) << i;
        EXPECT_GT(CutoffTable::kDamping[i], CutoffTable::kDamping[i - 1]) << i;
    }
}

TEST(CutoffTable, FillAt44100) {
    CutoffTable t;
    t.setSampleRate(44100.0f);
    // Step 0 by hand: 2 sin(pi x 17.125 / 176400) = 0.000610.
    EXPECT_NEAR(t.values[0], 0.000610, 5e-7);
    EXPECT_NEAR(t.values[255], 0.6410, 5e-5);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(t.values[256 + i], CutoffTable::kDamping[i]) << i;
}

TEST(CutoffTable, NewRateChangesOnlyTheCutoffs) {
    CutoffTable t;
    t.setSampleRate(44100.0f);
    CutoffTable before = t;
    for (int i = 256; i < 512; ++i)
        t.values[i] = -1.0f; // marks: a refill copies the damping values again
    t.setSampleRate(96000.0f);
    // A higher rate shrinks the sine's argument, so each coefficient falls; step 0 goes from
    // 0.00061 to 0.00028.
    for (int i = 0; i < 256; ++i)
        EXPECT_LT(t.values[i], before.values[i]) << i;
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(t.values[256 + i], before.values[256 + i]) << i;
}

TEST(CutoffTable, EntriesMatchAnIndependentDoubleComputation) {
    if (runCommand(systemPython() + " -c 'import math' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3 is not available";
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        std::ostringstream script;
        // Nine significant digits identify a float exactly, so Python computes from the same
        // cutoffs and the same rate.
        script.precision(9);
        script << systemPython() << " -c 'import math, sys\nrate = " << rate << "\nfor f in sys.argv[1:]: print(\"%.17e\" % (2 * math.sin(math.pi * float(f) / (4 * rate))))'";
        for (float f : CutoffTable::kCutoffHz)
            script << ' ' << f;
        std::string output;
        ASSERT_EQ(runCommand(script.str(), &output), 0);
        std::istringstream in(output);
        CutoffTable t;
        t.setSampleRate(rate);
        for (int i = 0; i < 256; ++i) {
            // Python prints one line per argument in table order, so the i-th number read belongs
            // to step i. A short output fails the read instead of leaving a stale value.
            double expected = 0.0;
            ASSERT_TRUE(in >> expected);
            EXPECT_FLOAT_EQ(t.values[i], static_cast<float>(expected)) << rate << " " << i;
        }
    }
}
