#pragma once
// A clipping stage behind a series capacitor: the input drives a divider
// through the capacitor, the divider output is clipped by a parabolic-knee
// curve, and the capacitor charges with the current that is left, so a
// constant input drifts the clipping point until the output settles at 0.
#include "WaveShaper.h"

struct CoupledClipStage {
    WaveShaper shaper;
    float sampleRate = 44100.0f;
    float seriesResistance = 22000.0f;
    float integrationStep = 0.0f;   // 0.5 / (Cs fs): trapezoidal step of the capacitor
    float dividerRatio = 0.0f;      // R2 / (R1 + R2)
    float capacitorVoltage = 0.0f;
    float lastCurrent = 0.0f;

    // Rate 44100, limits 200 and -110 with knees from 90 and -60, R1 22000,
    // R2 220000, Cs 4.7e-6 F.
    CoupledClipStage();

    // Stores the rate only; setComponents uses it.
    void setSampleRate(float rate);
    // Series resistance R1, series capacitance Cs, divider resistance R2.
    void setComponents(float r1, float cs, float r2);
    void reset();
    void process(float* x, int count);
};
