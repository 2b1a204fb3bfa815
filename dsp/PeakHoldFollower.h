#pragma once
// Follows the magnitude of a signal with a peak hold and a release, then
// smooths the result with a first-order low-pass.
#include "FirstOrder.h"
#include "SignalBlock.h"

#include <cstdint>

class PeakHoldFollower {
public:
    float sampleRate = 44100.0f;
    float holdTime = 0.01f;
    float smoothingTime = 0.01f;
    float releaseTime = 0.1f;
    int32_t holdSamples = 441;
    float releaseCoef = 0.0f;  // 10^(-2 / (fs releaseTime))
    float heldLevel = 0.0f;
    FirstOrder smoothing;      // low-pass at 1 / smoothingTime
    int32_t holdCounter = 0;

    PeakHoldFollower();
    void setSampleRate(float fs);
    void setSmoothingTime(float seconds);
    void setHoldTime(float seconds);
    void setReleaseTime(float seconds);
    void process(SignalBlock& out, const SignalBlock& in);
};
