#include "CoupledClipStage.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(CoupledClipStage, ConstructionDefaults)
{
    CoupledClipStage stage;
    EXPECT_EQ(stage.sampleRate, 44100.0f);
    EXPECT_EQ(stage.seriesResistance, 22000.0f);
    EXPECT_FLOAT_EQ(stage.dividerRatio, 0.9090909f);
    EXPECT_FLOAT_EQ(stage.integrationStep, 0.5f / (44100.0f * 4.7e-6f));
    // The parabolic knees: within them the signal passes, beyond the limits it stops.
    EXPECT_EQ(stage.shaper.shapeValue(50.0f), 50.0f);
    EXPECT_EQ(stage.shaper.shapeValue(1000.0f), 200.0f);
    EXPECT_EQ(stage.shaper.shapeValue(-1000.0f), -110.0f);
}

TEST(CoupledClipStage, ConstantInputChargesTheCapacitorUntilTheOutputIsZero)
{
    CoupledClipStage stage;
    stage.reset();
    float x[32];
    float first = 0.0f, last = 0.0f;
    // The capacitor charges with a time constant of Cs R1 / (1 - ratio),
    // about 1.14 s: 20000 blocks are 14.5 s.
    for (int block = 0; block < 20000; ++block) {
        for (float& v : x)
            v = 150.0f;
        stage.process(x, 32);
        if (block == 0)
            first = x[0];
        last = x[31];
    }
    // The first sample sees the whole input through the divider, clipped in
    // the upper knee.
    EXPECT_GT(first, 90.0f);
    EXPECT_LE(first, 200.0f);
    // Single precision stops the charge a little short: near 150 V a
    // sample's increment falls below the spacing of floats.
    EXPECT_LT(std::fabs(last), 0.01f * first);
    EXPECT_NEAR(stage.capacitorVoltage, 150.0f, 0.5f);

    brastel::test::AllocationCounter counter;
    stage.process(x, 32);
    EXPECT_EQ(counter.count(), 0u);
}

TEST(CoupledClipStage, SmallSignalsPassTheDividerUnclipped)
{
    CoupledClipStage stage;
    stage.setSampleRate(48000.0f);
    stage.setComponents(10000.0f, 1e-6f, 90000.0f);
    EXPECT_FLOAT_EQ(stage.dividerRatio, 0.9f);
    EXPECT_FLOAT_EQ(stage.integrationStep, 0.5f / (1e-6f * 48000.0f));
    stage.reset();
    float x[4] = {10.0f, 0.0f, 0.0f, 0.0f};
    stage.process(x, 4);
    EXPECT_FLOAT_EQ(x[0], 9.0f);
    // The capacitor took the current (10 - 9) / R1 and now opposes the input.
    EXPECT_LT(x[1], 0.0f);
    // Values that would divide by zero are refused.
    stage.setComponents(0.0f, 1e-6f, 90000.0f);
    EXPECT_EQ(stage.seriesResistance, 10000.0f);
}
