/*
 * Modulates the gain or the stereo position of a signal with an LFO that is read once per call.
 * Setters only store values; takeSettings, run first in processSamples, passes the changed ones to
 * the LFO and the slew. The slewed LFO value then gives a position and a gain, and the samples are
 * ramped from the previous call's pair to the new one. Because the slew moves one step per call,
 * its speed in time depends on the call length.
 */
#include "VintageTremolo.h"

#include "KnobCurves.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kNames[6] = {"Speed", "Depth", "Age", "Wave", "Level", "Panning"};

// The type table's defaults.
const float kProgram[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.5f};

// The tremolo's level compensation and the Age boost.
float compensationGain()
{
    // Worked out on the first call and kept, so later calls skip the conversion.
    static const float a = knobToGain(levelStepToGain(1));
    return a;
}

float ageBoostGain()
{
    static const float b = knobToGain(levelStepToGain(6));
    return b;
}

} // namespace

VintageTremolo::VintageTremolo() : RackUnit(48, 1)
{
    lfo.setOffset(0.0f);
    finishConstruction(kProgram, "");
}

// Both halves meet at 4.5 Hz, so the knob has no jump in the middle. A value of 0.25 gives 2.4 Hz
// and 0.75 gives 8.75 Hz.
float VintageTremolo::speedToHz(float v)
{
    if (v < 0.5f)
        return 0.3f + 4.2f * 2.0f * v;
    return 4.5f + 8.5f * 2.0f * (v - 0.5f);
}

// Age 0 gives a step of 1, 0.5 gives 0.1 and 1 gives 0.01, so a higher Age makes the level follow
// the LFO more slowly.
float VintageTremolo::ageToSlewStep(float v)
{
    return std::max(1e-6f, std::pow(10.0f, -2.0f * v));
}

int VintageTremolo::waveformOfEntry(int entry)
{
    switch (entry) {
    case 0: return 3;
    case 1: return 0;
    case 2: return 2;
    default: return -1;
    }
}

float VintageTremolo::tremoloGain(float s, float depth, float age)
{
    const float a = compensationGain();
    // At depth 1 an s from -0.5 to 0.5 spans 0 to 1 here; at depth 0 with s at 0 the term is 1,
    // leaving only the compensation.
    float g = s + 1.0f - depth / 2.0f;
    g = g * std::pow(a, depth) * a;
    // The exponent starts from 0 at Age 0.5, so the boost sets in without a step.
    if (age > 0.5f)
        g = g * std::pow(ageBoostGain(), (age - 0.5f) * 2.0f);
    return g;
}

void VintageTremolo::applyParameter(int index, float value) { storeField(index, value); }

void VintageTremolo::takeSettings()
{
    // Acquire pairs with the release store in setSampleRate, which makes the new rate visible once
    // the flag is seen.
    if (ratePending_.exchange(false, std::memory_order_acquire)) {
        lfo.setSampleRate(rate_.load(std::memory_order_relaxed));
        takenSpeed_ = -1.0f;  // the frequency is set again for the new rate
        reset();
    }
    const float speed = field(kSpeed), depth = field(kDepth), wave = field(kWave), age = field(kAge);
    // The taken values start at -1, which makes the first call hand over settings in the knob
    // range; after that the LFO is touched only on a change.
    if (speed != takenSpeed_) {
        takenSpeed_ = speed;
        lfo.setFrequency(speedToHz(speed));
    }
    if (depth != takenDepth_) {
        takenDepth_ = depth;
        lfo.setAmplitude(depth * 0.5f);
    }
    if (wave != takenWave_) {
        takenWave_ = wave;
        const int waveform = waveformOfEntry(parameterValueToIndex(wave));
        if (waveform >= 0)
            lfo.setWaveform(waveform);
    }
    if (age != takenAge_) {
        takenAge_ = age;
        slewStep = ageToSlewStep(age);
    }
}

void VintageTremolo::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    if (frames <= 0)
        return;
    takeSettings();
    const int n = int(frames);
    target = lfo.tick(n);
    // The min and max stop the slew at the target instead of overshooting. From 0 with step 0.1
    // and target 0.25 it goes 0.1, 0.2, 0.25.
    if (slewed < target)
        slewed = std::min(slewed + slewStep, target);
    else if (slewed > target)
        slewed = std::max(slewed - slewStep, target);

    const float depth = field(kDepth);
    const float level = knobToGain(field(kLevel));
    if (field(kPanning) != 0.0f) {
        // A slewed value of -0.5 becomes position 0 and 0.5 becomes position 1; the gain stays at
        // the plain level.
        lastPosition = slewed + 0.5f;
        lastGain = level;
    } else {
        lastPosition = 0.5f;
        lastGain = level * tremoloGain(slewed, depth, field(kAge));
    }

    float* lefts[1] = {outputs[0]};
    float* rights[1] = {outputs[1]};
    if (replace) {
        // An in-place call needs no copy, and std::copy must not be given a destination that is
        // its own source.
        if (outputs[0] != inputs[0])
            std::copy(inputs[0], inputs[0] + n, outputs[0]);
        if (outputs[1] != inputs[1])
            std::copy(inputs[1], inputs[1] + n, outputs[1]);
        applyPanGainRamped(panGain, lefts, rights, 1, n, lastPosition, lastGain);
        return;
    }
    // Accumulating: the panned input is added to what the outputs hold.
    for (int done = 0; done < n; done += 128) {
        const int m = std::min(128, n - done);
        float l[128], r[128];
        std::copy(inputs[0] + done, inputs[0] + done + m, l);
        std::copy(inputs[1] + done, inputs[1] + done + m, r);
        float* pl[1] = {l};
        float* pr[1] = {r};
        GainRampState piece = panGain;
        // The ramp runs over the whole call: each piece takes its share.
        const float from = float(done) / float(n), to = float(done + m) / float(n);
        // A lane below -1 means there is no previous value, so the ramp starts at the target and
        // stays flat.
        const float p0 = piece.lanes[0] < -1.0f ? lastPosition : piece.lanes[0];
        const float g0 = piece.lanes[1] < -1.0f ? lastGain : piece.lanes[1];
        // With 256 frames and a gain going from 0 to 0.8, the second piece ramps from 0.4 to 0.8.
        piece.lanes[0] = p0 + (lastPosition - p0) * from;
        piece.lanes[1] = g0 + (lastGain - g0) * from;
        applyPanGainRamped(piece, pl, pr, 1, m, p0 + (lastPosition - p0) * to, g0 + (lastGain - g0) * to);
        for (int i = 0; i < m; ++i) {
            outputs[0][done + i] += l[i];
            outputs[1][done + i] += r[i];
        }
    }
    // The pieces worked on copies of panGain, so the end point is stored here for the next call to
    // start from.
    panGain.lanes[0] = lastPosition;
    panGain.lanes[1] = lastGain;
}

void VintageTremolo::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    rate_.store(rate, std::memory_order_relaxed);
    ratePending_.store(true, std::memory_order_release);
}

// Also called on the audio thread from takeSettings after a rate change. The slewed value is kept.
void VintageTremolo::reset()
{
    resetGainRampState(panGain);
    lfo.retrigger(0, 0.0f, 0.0f);
    lfo.setFadeIn(0.0f);
}

void VintageTremolo::displayText(int index, char* text)
{
    const float v = field(index);
    switch (index) {
    case kSpeed: formatUnitText(text, "%.1f Hz", speedToHz(v)); break;
    case kDepth: formatUnitText(text, "%.1f", v); break;
    case kAge: formatUnitText(text, "%.3f", 0.639 * double(v) + 0.006); break;
    case kLevel: formatGainKnobDecibels(text, v); break;
    // Wave and Panning end up here and get no text.
    default: text[0] = '\0'; break;
    }
}

void VintageTremolo::getParameterName(int index, char* text)
{
    copyUnitText(text, index >= 0 && index < 6 ? kNames[index] : "");
}

void VintageTremolo::getParameterLabel(int, char* text) { text[0] = '\0'; }
