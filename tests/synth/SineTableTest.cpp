/*
 * Checks a sine table shared by its users and the pair of functions that turn a knob position into
 * a scale factor and back. The table holds one cycle in 44100 steps, followed by a repeat of its
 * beginning, and is read at phase times samplesPerRadian.
 */
#include "SineTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

TEST(SineTable, SharedCycleWithRepeatedHead) {
    SineTable a;
    // 44100 / (2 * pi) = 7018.733.
    EXPECT_EQ(a.samplesPerRadian, 7018.73291015625f);
    const float* t = a.table;
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_NEAR(t[11025], 1.0f, 1e-6f);
    EXPECT_NEAR(t[33075], -1.0f, 1e-6f);
    EXPECT_EQ(t[44100], t[0]);
    EXPECT_EQ(t[44199], t[99]);
    EXPECT_EQ(t[1234], std::sin(1234.0f / 44100.0f * 6.2831855f));
    // A second member points at the same table and leaves it as it was.
    const float before = t[5000];
    SineTable b;
    EXPECT_EQ(b.table, t);
    EXPECT_EQ(b.table[5000], before);
    // Members made on two threads at once share it too.
    const float* seen[2] = {nullptr, nullptr};
    std::thread x([&] { seen[0] = SineTable().table; });
    std::thread y([&] { seen[1] = SineTable().table; });
    x.join();
    y.join();
    EXPECT_EQ(seen[0], t);
    EXPECT_EQ(seen[1], t);
}

TEST(SineTable, ReadingAtPhaseTimesSamplesPerRadian) {
    SineTable s;
    for (float phase : {0.1f, 1.0f, 2.5f, 6.2f}) {
        // Truncation loses up to one step, 1 / 7018.7 = 0.000142 radians, which fits within the
        // tolerance of 0.0002.
        const int index = static_cast<int>(phase * s.samplesPerRadian);
        EXPECT_NEAR(s.table[index], std::sin(phase), 2e-4f) << phase;
    }
}

TEST(ScaleFactorKnob, CurvesAndInverse) {
    struct Case {
        float knob, factor;
    } toFactor[] = {{0.0f, 0.1f}, {0.5f, 1.0f}, {0.5005f, 1.0f}, {1.0f, 10.0f}, {0.25f, 0.55f}, {0.75f, 5.5f}};
    for (const Case& c : toFactor)
        EXPECT_FLOAT_EQ(knobToScaleFactor(c.knob), c.factor) << c.knob;
    struct Inverse {
        float factor, knob;
    } toKnob[] = {{0.125f, 0.0138889f}, {1.0f, 0.5f}, {2.0f, 0.5555556f}, {8.0f, 0.8888889f}, {1.0005f, 0.5f}};
    for (const Inverse& c : toKnob)
        EXPECT_NEAR(scaleFactorToKnob(c.factor), c.knob, 1e-6f) << c.factor;
    for (float k = 0.0f; k <= 1.0f; k += 0.0625f)
        EXPECT_NEAR(scaleFactorToKnob(knobToScaleFactor(k)), k, 1e-5f) << k;
}
