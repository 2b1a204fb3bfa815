#pragma once
// One triode gain stage at sample level: the shared triode curve shifted to
// the stage's operating point, a grid-conduction bias that moves that point
// when the input drives the grid hard, and the output coupling high-pass.
//
// Set-up order: setFormat, then loadResponseTable and setTimeConstants
// (again whenever components, model or rate change), reset, then process per
// block. Units: ohms, farads, volts, hertz.
#include "TriodeCurve.h"

#include <cstdint>

struct CircuitStage {
    float sampleRate = 44100.0f;
    float gridChargeRate = 0.0f;   // how fast excess input above the threshold moves the bias
    float biasDecay = 1.0f;        // per-sample decay factor of the bias
    int32_t channelCount = 2;
    float gridBias[2] = {0.0f, 0.0f};
    float inputScale = 1.0f;       // 1 / (high - low)
    float outputScale = -1.0f;     // -(high - low)
    float restLevel = 0.0f;        // shifted curve at zero input, removed from the segments
    int32_t curveShift = 0;        // operating point in segments
    float couplingPole = 0.0f;     // feedback coefficient of the coupling high-pass
    float lastCurveOut[2] = {0.0f, 0.0f};
    float couplingOut[2] = {0.0f, 0.0f};
    float curve[kTriodeSegments][4] = {};

    // Rate in Hz and 1 or 2 channels. Call before setTimeConstants.
    void setFormat(float rate, int32_t channels);
    // Zeroes the bias, the last curve output and the coupling state.
    void reset();
    // Builds the shifted curve for plate voltages low, operating, high. The
    // operating position (operating - low) / (high - low) picks the shift;
    // positions outside 0..1 take the nearest end of the table. A zero or
    // non-finite span leaves the stage as it was.
    void loadResponseTable(float low, float operating, float high);
    // Grid resistance, gain, coupling capacitance and resistance.
    void setTimeConstants(float gridResistance, float gain, float couplingCapacitance,
                          float couplingResistance);
    // count samples of each of the first channelCount channels, in place.
    void process(float* buffer0, float* buffer1, int32_t count);
};
