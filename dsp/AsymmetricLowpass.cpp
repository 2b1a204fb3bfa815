/*
 * Smooths blocks of 32 samples with a one-pole recursion that picks one of two coefficient sets
 * for every sample, by comparing the input with the last output. The swept version drives two such
 * channels from one position: changes of format, position or end frequency all go through
 * recompute, which either sets new cutoffs or switches to bypass.
 */
#include "AsymmetricLowpass.h"

#include "FilterState.h"

#include <cmath>

namespace {

// Turns the recursion in process into y = v; the stored history is not touched.
void asymmetricFlat(FirstOrder& f)
{
    f.b0 = 1.0f;
    f.b1 = 0.0f;
    f.a1 = 0.0f;
}

} // namespace

void AsymmetricLowpass::reset()
{
    lastInput = 0.0f;
    lastOutput = 0.0f;
}

// Computes no coefficients, so a cutoff has to be set afterwards, as setFormat does through
// recompute.
void AsymmetricLowpass::setSampleRate(float rate)
{
    rising.sampleRate = rate;
    falling.sampleRate = rate;
}

void AsymmetricLowpass::setCutoff(float f)
{
    rising.setLowpass(f);
    falling.setLowpass(6.0f * f);
}

void AsymmetricLowpass::setPassThrough()
{
    asymmetricFlat(rising);
    asymmetricFlat(falling);
}

void AsymmetricLowpass::process(float* x)
{
    // The last output feeds every following sample, so an abnormal stored value would carry over
    // into the new block.
    flushAbnormalState(lastInput);
    flushAbnormalState(lastOutput);
    float in = lastInput;
    float out = lastOutput;
    for (int n = 0; n < 32; ++n) {
        const float v = x[n];
        // The last output decides, not the last input: with out = 0.5 a sample of 0.6 counts as
        // rising even after an input of 0.9. Equal values also count as rising.
        const FirstOrder& s = v >= out ? rising : falling;
        const float y = s.b0 * v + s.b1 * in + s.a1 * out;
        in = v;
        out = y;
        x[n] = y;
    }
    lastInput = in;
    lastOutput = out;
}

SweptAsymmetricLowpass::SweptAsymmetricLowpass()
{
    for (AsymmetricLowpass& c : channels) {
        c.rising.x1 = c.rising.y1 = 0.0f;
        c.falling.x1 = c.falling.y1 = 0.0f;
        c.setPassThrough();
        c.reset();
    }
}

void SweptAsymmetricLowpass::setFormat(int32_t channelsUsed, float sampleRate)
{
    channelCount = channelsUsed;
    for (AsymmetricLowpass& c : channels)
        c.setSampleRate(sampleRate);
    recompute();
}

void SweptAsymmetricLowpass::setPosition(float newPosition)
{
    position = newPosition;
    recompute();
}

void SweptAsymmetricLowpass::setEndpoint(int32_t index, float frequency)
{
    if (index < 0 || index > 1)
        return;
    logEndpoints[index] = std::log10(frequency);
    recompute();
}

void SweptAsymmetricLowpass::reset()
{
    for (AsymmetricLowpass& c : channels)
        c.reset();
}

void SweptAsymmetricLowpass::recompute()
{
    // Interpolates the logarithms: ends of 100 and 10000 Hz at position 0.5 give 10^3 = 1000 Hz.
    const float f = std::pow(10.0f, (1.0f - position) * logEndpoints[0] + position * logEndpoints[1]);
    // NaN (from a non-positive end frequency) bypasses as well.
    if (!(f < 20000.0f) || !(f > 0.0f)) {
        bypassed = 1;
        for (AsymmetricLowpass& c : channels)
            c.setPassThrough();
        return;
    }
    bypassed = 0;
    for (AsymmetricLowpass& c : channels)
        c.setCutoff(f);
}

void SweptAsymmetricLowpass::process(float* channel0, float* channel1)
{
    // Bypassed samples stay as they are, and the channels keep the history of the last block they
    // filtered.
    if (bypassed)
        return;
    channels[0].process(channel0);
    if (channelCount >= 2 && channel1 != nullptr)
        channels[1].process(channel1);
}
