#pragma once
#include <cstdint>

// Two-channel filter with four modes: 0 a four-stage ladder low-pass with a
// soft-clipped input and a cubic last stage, 1 a pair of two-pole resonant
// low-passes, 2 a resonant low-pass biquad, 3 a resonant high-pass biquad.
// In modes 0 and 1 the left channel follows cutoff A and the right cutoff B;
// modes 2 and 3 use cutoff A for both.
class StereoModeFilter {
public:
    StereoModeFilter();

    // Writes the input clip shape.
    void init();
    void clearStates();
    // cutoffA = a / 2, cutoffB = b / 2.
    void setParameters(float a, float b, float res);
    // A mode above 3 adds each input to its output and does nothing else.
    // Input and output may be the same buffers.
    void process(int32_t mode, int count, const float* inLeft, const float* inRight, float* outLeft,
                 float* outRight);
    // Mode 0 of two filters in series over one stereo buffer, in place, in one
    // pass: the same as process(0, ...) of the first and then of the second.
    static void processModeZeroSeries(StereoModeFilter& first, StereoModeFilter& second, int count, float* left,
                                      float* right);

    float cutoffA;
    float cutoffB;
    float resonance;
    float left[5];
    float right[5];
    float clipCurve;
    float clipCeiling;
    float clipUpper;
    float clipLower;
    float clipSpare;
    float clipLimit;
};
