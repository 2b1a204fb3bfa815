/*
 * Turns the peak of each 32-sample block into a smoothed gate gain. The setters derive
 * coefficients from times in seconds, so a new sample rate runs them all again. Gain and hold
 * counter carry over between blocks.
 */
#include "GateEnvelope.h"

#include <cmath>

GateEnvelope::GateEnvelope()
{
    setSampleRate(44100.0f);
}

void GateEnvelope::setSampleRate(float fs)
{
    sampleRate = fs;
    setAttackTime(attackTime);
    setReleaseTime(releaseTime);
    setHoldTime(holdTime);
    setThresholdDb(thresholdDb);
}

void GateEnvelope::setAttackTime(float seconds)
{
    attackTime = seconds;
    // After the attack time 1 percent of the distance to 1 remains; the release likewise falls to
    // 1 percent.
    attackCoef = 1.0f - std::pow(10.0f, -2.0f / (seconds * sampleRate));
}

void GateEnvelope::setReleaseTime(float seconds)
{
    releaseTime = seconds;
    releaseCoef = std::pow(10.0f, -2.0f / (seconds * sampleRate));
}

void GateEnvelope::setHoldTime(float seconds)
{
    holdTime = seconds;
    holdSamples = static_cast<int32_t>(sampleRate * seconds);
}

void GateEnvelope::setThresholdDb(float dB)
{
    thresholdDb = dB;
    threshold = std::pow(10.0f, dB / 20.0f);
}

void GateEnvelope::reset()
{
    gain = 0.0f;
    holdCounter = 0;
}

void GateEnvelope::process(SignalBlock& out, const SignalBlock& in)
{
    const float peak = blockPeak(in.data);
    if (peak > threshold)
        holdCounter = 0;
    else if (holdCounter < holdSamples)
        holdCounter += 32;
    float* dst = out.data;
    if (holdCounter < holdSamples) {
        for (int i = 0; i < 32; ++i) {
            gain = gain + (1.0f - gain) * attackCoef;
            dst[i] = gain;
        }
    } else {
        for (int i = 0; i < 32; ++i) {
            gain = gain * releaseCoef;
            dst[i] = gain;
        }
        if (gain < 1e-5f)
            gain = 0.0f;
    }
}
