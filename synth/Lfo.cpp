/*
 * Produces a low-frequency modulation value, one per tick call, whose argument tells how many
 * samples the call spans. Setting the rate derives the step sizes the waveforms use, and selecting
 * a waveform resets phase, countdown and pulse. A tick moves the offset and amplitude glides and
 * the fade-in, computes the chosen shape around the offset, and lastly applies the unipolar and
 * invert options. A retrigger resets the random state and the phase, then skips ahead to the start
 * phase.
 */
#include "Lfo.h"

#include "RandomNumbers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace {

std::atomic<float> defaultSampleRate{44100.0f};

constexpr float kTwoPi = 6.2831855f;

} // namespace

void Lfo::setDefaultSampleRate(float rate) {
    defaultSampleRate.store(rate, std::memory_order_relaxed);
}

Lfo::Lfo() : sampleRate(defaultSampleRate.load(std::memory_order_relaxed)) {
    randomState = static_cast<uint64_t>(std::rand());
    setFrequency(2.0f);
}

void Lfo::setFrequency(float hz) {
    // The floor keeps the division finite; at a sample rate of 44100, a rate of 2 gives 22050
    // samples per cycle.
    const float f = hz > 0.001f ? hz : 0.001f;
    samplesPerCycle = sampleRate / f;
    if (sampleRate > 0.0f) {
        radianStep = kTwoPi / samplesPerCycle;
        cycleStep = cycleScale / samplesPerCycle;
    } else {
        radianStep = cycleStep = 0.0f;
    }
    driftStep = radianStep;
    frequency = f;
    pulseLength = pulseFraction * samplesPerCycle;
    dt = samplesPerCycle < 0.0001f ? 80.0f : 80.0f / samplesPerCycle;
}

void Lfo::setOffsetAmplitudeRate(float newOffset, float newAmplitude, float hz) {
    offset = newOffset;
    doubledOffset = 2.0f * newOffset;
    amplitude = newAmplitude;
    setFrequency(hz);
}

void Lfo::setOffsetAmplitudeRateScaled(float newOffset, float newAmplitude, float tenthHz) {
    setOffsetAmplitudeRate(newOffset, newAmplitude, 10.0f * tenthHz);
}

void Lfo::setOffsetAndAmplitude(float newOffset, float newAmplitude) {
    offset = newOffset;
    amplitude = newAmplitude;
}

void Lfo::glideOffsetAndAmplitude(float offsetTarget, float amplitudeTarget) {
    offsetGlide.setTarget(offsetTarget);
    amplitudeGlide.setTarget(amplitudeTarget);
}

void Lfo::setShapeValue(float value) {
    shapeValue = value;
    countdown = 0;
    pulseFraction = 0.1f;
    pulseLength = 0.1f * samplesPerCycle;
}

void Lfo::setLevelValue(float value) {
    if (waveform != 8)
        randomDepth = value;
}

void Lfo::setFadeIn(float knob) {
    if (std::fabs(knob) < 0.001f) {
        fade = 1.0f;
        return;
    }
    fade = 0.0f;
    // The fade lasts about 5 * knob * knob seconds, so a knob of 0.5 takes 1.25; the small
    // constant keeps that time above zero.
    fadeStep = 1.0f / ((5.0f * knob * knob + 0.0001f) * sampleRate);
}

void Lfo::setWaveform(int type) {
    if (type == 7)
        type = 0;
    // Setting the same type again must not restart the phase, so only a change goes on.
    if (type != waveform)
        selectWaveform(type);
}

void Lfo::selectWaveform(int type) {
    phase = 0.0f;
    direction = 1.0f;
    countdown = static_cast<int64_t>(10000.0f * shapeValue);
    waveform = type;
    // A depth given through setLevelValue lasts at most until the next selection or retrigger, as
    // both pass here.
    randomDepth = type == 8 ? 1.0f : 0.0f;
    pulseFraction = 0.1f;
    if (type == 1) {
        pulseFraction = shapeValue * 0.4f + 0.1f;
        countdown = 0;
    }
    pulseLength = pulseFraction * samplesPerCycle;
}

float Lfo::drawBipolar() {
    randomState = randomState * 196314165u + 907633515u;
    return bipolarFromState(randomState);
}

float Lfo::drawUnipolar() {
    return static_cast<float>(static_cast<double>(drawBipolar()) * 0.5 + 0.5);
}

// Interpolates linearly between neighbouring table entries. p must lie in 0..2 pi, and the table
// needs one entry past the last index reached.
float Lfo::sineAt(float p) const {
    const float position = p * sine.samplesPerRadian;
    const int i = static_cast<int>(position);
    const float fraction = position - static_cast<float>(i);
    const float a = sine.table[i];
    return a + fraction * (sine.table[i + 1] - a);
}

void Lfo::drawRate() {
    driftStep = static_cast<float>((static_cast<double>(drawBipolar()) * randomDepth + 1.0) * radianStep);
    if (randomDirection && drawBipolar() > 0.0f)
        direction = -direction;
    const double period = 1.0 / std::max(static_cast<double>(frequency), 0.000001);
    // Counted in ticks, not samples: at 2 Hz, a draw of 0.5 and a shape value of 1 give 12.5, cut
    // to 12.
    countdown = static_cast<int64_t>(period * (static_cast<double>(drawUnipolar()) * shapeValue * 50.0));
}

void Lfo::drawHeldLevel() {
    const float level = 1.0f - drawUnipolar() * randomDepth;
    heldLevel = level < 0.0f ? 0.0f : (level > 1.0f ? 1.0f : level);
}

// Reports at most one wrap per call: a phase of 0.9 plus a step of 1.3 ends at 0.2 and answers
// true once, so the caller draws one level.
bool Lfo::advanceCyclePhase(float samples) {
    phase += cycleStep * samples;
    if (phase <= 1.0f)
        return false;
    // However many cycles one tick spans, the phase stays within one cycle.
    phase -= std::floor(phase);
    return true;
}

float Lfo::tick(int n) {
    // The glides move one step per call whatever n is, and while either is unsettled they
    // overwrite both offset and amplitude.
    if (!(offsetGlide.settled() && amplitudeGlide.settled())) {
        offsetGlide.advance();
        amplitudeGlide.advance();
        offset = offsetGlide.current;
        amplitude = amplitudeGlide.current;
    }
    if (frequency < 0.001f) {
        output = offset;
        return output;
    }
    const float f2 = fade * fade;
    // The fourth power makes the fade-in start gently: at a fade of 0.5 the depth is 0.0625 of the
    // amplitude. The fade is read here before it advances.
    const float d = f2 * f2 * amplitude;
    if (fade < 0.999f)
        fade += fadeStep * static_cast<float>(n);
    else
        fade = 1.0f;
    const float g = static_cast<float>(n);
    const float h = offset;
    switch (waveform) {
    case 0:
        phase += radianStep * g;
        while (phase > kTwoPi)
            phase -= kTwoPi;
        output = h + d * sineAt(phase);
        break;
    case 1: {
        phase += driftStep * direction * g;
        while (phase > kTwoPi)
            phase -= kTwoPi;
        while (phase < 0.0f)
            phase += kTwoPi;
        const float value = sineAt(phase);
        if (countdown-- <= 1)
            drawRate();
        output = h + d * value;
        break;
    }
    case 2: {
        phase += cycleStep * direction * g;
        while (phase > 1.0f)
            phase -= 1.0f;
        const float x = 4.0f * phase;
        // Gives 0, 1, 0 and -1 at phases 0, 0.25, 0.5 and 0.75.
        const float r = x <= 1.0f ? x : (x <= 3.0f ? 2.0f - x : x - 4.0f);
        output = h + d * r;
        break;
    }
    case 3: {
        if (advanceCyclePhase(g))
            drawHeldLevel();
        float r;
        // The edges are short ramps, 0.005 of a cycle each, instead of jumps.
        if (phase <= 0.495f)
            r = 1.0f;
        else if (phase <= 0.5f)
            r = 1.0f - (phase - 0.495f) / 0.005f;
        else if (phase <= 0.995f)
            r = 0.0f;
        else
            r = (phase - 0.995f) / 0.005f;
        output = h + d * (2.0f * r - 1.0f);
        break;
    }
    case 4:
    case 5: {
        advanceCyclePhase(g);
        const float r = phase <= 0.995f ? phase / 0.995f : 1.0f - (phase - 0.995f) / 0.005f;
        output = waveform == 4 ? h + d * (2.0f * r - 1.0f) : h - d * (2.0f * r - 1.0f);
        break;
    }
    case 6:
        tickChaotic(n, d);
        break;
    case 8:
        if (advanceCyclePhase(g))
            drawHeldLevel();
        output = h + d * (2.0f * heldLevel - 1.0f);
        break;
    default:
        break;
    }
    if (unipolar)
        output = output - (h - d);
    // Only the answer is inverted; the output member keeps the plain value.
    return invert ? 1.0f - output : output;
}

// Integrates two coupled equations of the FitzHugh-Nagumo form, one Euler step per sample, driven
// by a pulse at the start of each cycle plus noise. dt is scaled so that one cycle spans 80 units
// of model time.
void Lfo::tickChaotic(int n, float depth) {
    randomDepth = 0.4f;
    if (n <= 0)
        return;
    const double h = offset;
    // Long spans skip the integration: the counter moves on, v and w stay, and the output is the
    // one that v = 0 would give.
    if (n > 128) {
        counter = static_cast<int32_t>(static_cast<float>(counter) + static_cast<float>(n));
        // A cycle of no samples (a rate of 0) would never let the counter fall.
        if (samplesPerCycle > 0.0f) {
            while (static_cast<float>(counter) > samplesPerCycle)
                counter = static_cast<int32_t>(static_cast<float>(counter) - samplesPerCycle);
        } else {
            counter = 0;
        }
        lastStimulus = static_cast<float>(counter) < pulseLength ? stimulusAmplitude : 0.0f;
        output = static_cast<float>(static_cast<double>(depth) * 1.1 / 4.3 + h);
        return;
    }
    float cv = v, cw = w, stimulus = lastStimulus, ddv = dv, ddw = dw;
    int32_t count = counter;
    for (int i = 0; i < n; ++i) {
        ++count;
        if (static_cast<float>(count) > samplesPerCycle)
            count = static_cast<int32_t>(static_cast<float>(count) - samplesPerCycle);
        const float u = drawUnipolar();
        stimulus = (static_cast<float>(count) < pulseLength ? 0.6f * stimulusAmplitude : 0.0f) +
                   u * 0.4f * stimulusAmplitude;
        ddv = (cv - cv * cv * cv / 3.0f - cw + stimulus) * vRate;
        ddw = cv - wDamping * cw + wOffset;
        cv += ddv * dt;
        cw += ddw * dt;
    }
    lastStimulus = stimulus;
    dv = ddv;
    dw = ddw;
    v = cv;
    w = cw;
    counter = count;
    output = static_cast<float>((static_cast<double>(cv) + 1.1) * depth / 4.3 + h);
}

float Lfo::retrigger(int n, float startPhase, float fadeKnob) {
    setFadeIn(fadeKnob);
    output = 0.0f;
    // A fixed seed gives each retrigger the same random sequence.
    randomState = 12456;
    driftStep = radianStep;
    selectWaveform(waveform);
    counter = 0;
    v = w = 0.02f;
    // Skips ahead to the start phase: 0.25 of a 22050-sample cycle is a tick of 5512 samples,
    // which also advances the fade and the glides.
    tick(static_cast<int>(samplesPerCycle * startPhase));
    return tick(n);
}
