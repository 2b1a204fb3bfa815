#pragma once
// A triode stage that blends two operating settings by one position: the
// span, headroom and supply of the two settings blend geometrically, charge
// rate, thresholds and coupling time constant linearly, and the shifted curve
// is rebuilt into a spare buffer so the active one is never half written.
#include "TriodeCurve.h"

#include <cstdint>

struct BlendedCircuitStage {
    struct Setting {
        float logHigh = 0.0f;          // ln(high)
        float logSpan = 0.6931472f;    // ln(high - low)
        float logHeadroom = 0.0f;      // ln(high - operating)
        float chargeRate = 0.0f;
        float lowerThreshold = -10000.0f;
        float upperThreshold = 1.0f;
        float couplingTime = 0.0f;
        const TriodeCurve* curve = nullptr;
        const int32_t* shiftTable = nullptr;
    };

    const TriodeCurve* activeCurve;
    const int32_t* activeShiftTable;
    float gridBias[2] = {0.0f, 0.0f};
    float inputScale = 0.5f;
    float outputScale = -2.0f;
    int32_t curveShift = 0;
    float lowerThreshold = -10000.0f;
    float upperThreshold = 1.0f;
    float chargeRate = 0.0f;
    float biasDecay = 1.0f;
    float restLevel = 0.0f;
    float lastCurveOut[2] = {0.0f, 0.0f};
    float couplingOut[2] = {0.0f, 0.0f};
    float couplingPole = 0.0f;
    Setting settings[2];
    float sampleRate = 44100.0f;
    int32_t channelCount = 2;
    int32_t spareIndex = 1;
    float (*activeBuffer)[4];
    float buffers[2][kTriodeSegments][4];

    // Both settings on the shared curve with plate voltages (-1, 0, 1); the
    // curve unshifted.
    BlendedCircuitStage();

    void reset();
    // As CircuitStage::process, with the bias moving only outside the two
    // thresholds.
    void process(float* buffer0, float* buffer1, int32_t count);
    // 0 gives setting 0, 1 setting 1.
    void setPosition(float x);
    // Plate voltages of a setting; values whose logarithms are not finite
    // (high <= low, high <= operating, high <= 0) leave the setting as it was.
    void setSettingVoltages(int32_t setting, float low, float operating, float high);
    // A setting that charges from the setting's supply upward.
    void setSettingGrid(int32_t setting, const TriodeCurve* curve, float gridResistance,
                        float couplingFactorP, float couplingFactorQ);
    // A setting that charges outside the window low..high.
    void setSettingWindow(int32_t setting, const TriodeCurve* curve, float chargeFactorA,
                          float chargeFactorB, float couplingFactorP, float couplingFactorQ);
};
