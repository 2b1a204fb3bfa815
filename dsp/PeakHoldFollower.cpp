/*
 * Turns each 32-sample block into a held peak envelope: rectified in the output block, replaced
 * sample by sample with the held level, then smoothed in place. The held level and the hold
 * countdown persist between calls, so one hold can span several blocks. Times and sample rate are
 * stored as well as the values derived from them, so the setters can run in any order.
 */
#include "PeakHoldFollower.h"

#include <algorithm>
#include <cmath>

PeakHoldFollower::PeakHoldFollower()
{
    setSampleRate(44100.0f);
    smoothing.x1 = 0.0f;
    smoothing.y1 = 0.0f;
}

void PeakHoldFollower::setSampleRate(float fs)
{
    sampleRate = fs;
    smoothing.sampleRate = fs;
    smoothing.setCutoff(1.0f / smoothingTime);
    holdSamples = static_cast<int32_t>(fs * holdTime);
    releaseCoef = static_cast<float>(std::pow(10.0, -2.0 / (static_cast<double>(fs) * releaseTime)));
}

void PeakHoldFollower::setSmoothingTime(float seconds)
{
    smoothingTime = seconds;
    smoothing.setCutoff(1.0f / seconds);
}

void PeakHoldFollower::setHoldTime(float seconds)
{
    holdTime = seconds;
    holdSamples = static_cast<int32_t>(sampleRate * seconds);
}

void PeakHoldFollower::setReleaseTime(float seconds)
{
    releaseTime = seconds;
    releaseCoef = static_cast<float>(std::pow(10.0, -2.0 / (static_cast<double>(sampleRate) * seconds)));
}

void PeakHoldFollower::process(SignalBlock& out, const SignalBlock& in)
{
    blockCopy(out, in);
    blockAbs(out.data);
    float* x = out.data;
    for (int i = 0; i < 32; ++i) {
        // The comparison is strict, so a sample equal to the held level does not restart the
        // countdown.
        if (x[i] > heldLevel) {
            holdCounter = holdSamples;
            heldLevel = x[i];
        } else if (holdCounter > 0) {
            holdCounter -= 1;
        } else {
            heldLevel = heldLevel + (x[i] - heldLevel) * releaseCoef;
        }
        x[i] = heldLevel;
    }
    smoothing.processInPlace(x);
}
