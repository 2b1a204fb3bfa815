/*
 * Scales a 32-sample block by a gain that falls as the envelope of the scaled signal rises, so
 * loud passages turn themselves down, then applies the output gain and lets the shaper limit the
 * peaks. The envelope carries over from block to block. Changing the sample rate puts back the
 * built-in times and curve, so custom times and clip levels have to be set after it.
 */
#include "EnvelopeGainClipper.h"

#include "SignalBlock.h"

#include <cmath>

namespace {

float clipperAttackCoeff(float seconds, float fs)
{
    const float samples = seconds * fs;
    // Leaves 1% of a gap after `samples` steps: 0.3 s at 44100 Hz is 13230 steps of about 0.00035
    // each.
    return static_cast<float>(1.0 - std::pow(10.0, -2.0 / static_cast<double>(samples)));
}

} // namespace

EnvelopeGainClipper::EnvelopeGainClipper()
{
    attackCoeff = clipperAttackCoeff(0.3f, sampleRate);
    releaseCoeff = std::pow(10.0f, -2.0f / (sampleRate * 0.07f));
    setDefaultCurve();
}

void EnvelopeGainClipper::setDefaultCurve()
{
    shaper.setCurve(1, 1.4f, -1.4f, 0.7f, -0.7f);
}

void EnvelopeGainClipper::setSampleRate(float fs)
{
    sampleRate = fs;
    attackCoeff = clipperAttackCoeff(0.3f, fs);
    releaseCoeff = std::pow(10.0f, -2.0f / (fs * 0.07f));
    setDefaultCurve();
}

void EnvelopeGainClipper::setAttackTime(float t)
{
    attackCoeff = clipperAttackCoeff(t, sampleRate);
}

void EnvelopeGainClipper::setReleaseTime(float t)
{
    releaseCoeff = std::pow(10.0f, -2.0f / (t * sampleRate));
}

void EnvelopeGainClipper::setReleaseTimeConstant(float t)
{
    releaseCoeff = std::pow(2.718f, -1.0f / (t * sampleRate));
}

void EnvelopeGainClipper::setClipLevel(float a)
{
    shaper.setCurve(1, a, -a, 0.5f * a, -0.5f * a);
}

void EnvelopeGainClipper::process(float* block, float drive)
{
    const float g0 = drive * inputGain;
    for (int i = 0; i < 32; ++i)
        block[i] *= g0;
    float e = envelope;
    for (int i = 0; i < 32; ++i) {
        // The gain uses the envelope from before this sample, so the feedback needs no solving; e
        // = 0.5 gives exp(-1.5), about 0.22.
        const float g = std::exp(-12.0f * e * e * e);
        const float y = g * block[i];
        block[i] = y;
        const float d = std::fabs(y) - e;
        if (d < 0.0f)
            e = e * releaseCoeff;
        else
            e = e + d * attackCoeff;
    }
    // Ends the decay at zero before it reaches subnormal numbers.
    if (e < 0.00001f)
        e = 0.0f;
    envelope = e;
    for (int i = 0; i < 32; ++i)
        block[i] *= outputGain;
    shaper.process(block, 32);
}
