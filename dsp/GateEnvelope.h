#pragma once
// Gate gain computer: opens (attack) while the block peak is above the
// threshold or the hold time has not run out, closes (release) otherwise.
#include "SignalBlock.h"

#include <cstdint>

class GateEnvelope {
public:
    float sampleRate = 44100.0f;
    float thresholdDb = -50.0f;
    float attackTime = 0.001f;
    float releaseTime = 0.2f;
    float holdTime = 0.1f;
    float threshold = 0.0031623f;      // 10^(thresholdDb / 20)
    float attackCoef = 0.0991582f;     // 1 - 10^(-2 / (attackTime fs))
    float releaseCoef = 0.999478f;     // 10^(-2 / (releaseTime fs))
    int32_t holdSamples = 4410;
    float gain = 0.0f;
    int32_t holdCounter = 0;
    SignalBlock gains;

    GateEnvelope();
    void setSampleRate(float fs);
    void setAttackTime(float seconds);
    void setReleaseTime(float seconds);
    void setHoldTime(float seconds);
    void setThresholdDb(float dB);
    void reset();
    // Writes the per-sample gains for the input block into `out`.
    void process(SignalBlock& out, const SignalBlock& in);
    float getGain() const { return gain; }
};
