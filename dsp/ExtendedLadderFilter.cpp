/*
 * Turns cutoff and resonance into a section coefficient and a feedback gain, then filters with
 * them by sample or by block. Tuning has to be repeated after a rate change, because the rate
 * setter clears the signal states but computes no coefficients. The single-section and four-stage
 * forms use the same state fields with different meanings, so the states need clearing when
 * switching between them.
 */
#include "ExtendedLadderFilter.h"

#include "FilterTables.h"
#include "LadderFilter.h"

#include <algorithm>
#include <cmath>

namespace {

// Linear interpolation in the resonance table at m (clamped to 0..197).
float extendedResonanceAt(float m) {
    // The negated test also turns NaN into 0; converting NaN to int would be undefined.
    if (!(m > 0.0f))
        m = 0.0f;
    // At 197 the interpolation still reads entry 198, so the table needs at least 199 entries.
    if (m > 197.0f)
        m = 197.0f;
    const int i = static_cast<int>(std::floor(m));
    const float phase = m - static_cast<float>(i);
    return ladderResonanceTable[i] + (ladderResonanceTable[i + 1] - ladderResonanceTable[i]) * phase;
}

inline float extendedClean(float v) {
    const int kind = std::fpclassify(v);
    return (kind == FP_ZERO || kind == FP_NORMAL) ? v : 0.0f;
}

} // namespace

ExtendedLadderFilter::ExtendedLadderFilter()
    : a(0.0f), feedbackGain(0.0f), s0(0.0f), d0(0.0f), d1(0.0f), d2(0.0f), feedbackState(0.0f), mix(0.0f),
      sampleRate(44100.0f), compensation(1.0f), a2(0.0f), feedbackGain2(0.0f), reserved{0, 0, 0, 0, 0}, clipped(0),
      unity(1.0f), constants{0, 0, 0, 0, 0, 0} {
    setSampleRate(44100.0f);
}

void ExtendedLadderFilter::setSampleRate(float rate) {
    sampleRate = rate;
    s0 = d0 = d1 = d2 = 0.0f;
    feedbackState = 0.0f;
    std::fill(reserved, reserved + 5, 0.0f);
    const float values[6] = {4.9999995f, 0.5f, 0.4f, -0.4f, 1.0f, 0.6f};
    std::copy(values, values + 6, constants);
}

void ExtendedLadderFilter::tune(float cutoffHz, float resonance, float width) {
    compensation = 1.0f;
    const float c = std::max(cutoffHz, 70.0f);
    // e is the cutoff as a fraction of half the sample rate, held to at most 1 - width / 2. At
    // 44100 Hz with width 0.5, a 20000 Hz cutoff is cut to 16537.5 Hz, so e = 0.75 and h = 1.125,
    // which is then limited to 1.
    const float e = std::min((0.5f - 0.25f * width) * sampleRate, c) * 2.0f / sampleRate;
    // The section's pole lies at -a, so this lower limit keeps it inside the unit circle.
    a = std::max(static_cast<float>(ladderTuningPolynomial(e)), -0.9967f);
    clipped = 0;
    float h = width * e + e;
    if (h > 1.0f) {
        clipped = 1;
        compensation = 1.5f;
        h = 1.0f;
    }
    const float g = 0.6f * resonance + 0.19999999f;
    a2 = static_cast<float>(ladderTuningPolynomial(h));
    feedbackGain = g * extendedResonanceAt((a + 1.0f) * 99.0f);
    feedbackGain2 = g * extendedResonanceAt((a2 + 1.0f) * 99.0f);
}

void ExtendedLadderFilter::tuneAlternative(float cutoffHz, float resonance, float width) {
    const float e = std::min((0.5f - 0.25f * width) * sampleRate, cutoffHz) * 2.0f / sampleRate;
    a = static_cast<float>(ladderTuningPolynomial(e));
    mix = 0.0f;
    compensation = 1.0f / std::max(0.4f, std::min(0.6f, 4.0f * e));
    clipped = 0;
    float h = width * e + e;
    if (h > 1.0f) {
        clipped = 1;
        compensation = 1.5f;
        h = 1.0f;
    }
    float g = 0.6f * resonance + 0.19999999f;
    // Low cutoffs get extra resonance: e = 0.05 with resonance 0.5 gives 0.5 + 0.2 = 0.7, still
    // under the 0.8 cap.
    if (e < 0.25f)
        g += 0.25f - e;
    g = std::min(g, 0.8f);
    a2 = static_cast<float>(ladderTuningPolynomial(h));
    feedbackGain = g * extendedResonanceAt((a + 1.0f) * 99.0f);
    feedbackGain2 = (1.0f - (1.0f - g) * (1.0f - g)) * extendedResonanceAt((a2 + 1.0f) * 99.0f);
    unity = 1.0f;
}

float ExtendedLadderFilter::processSample(float input) {
    const float x = (0.8f * input - feedbackState) * 0.8f;
    const float y = (x - s0) * a + x;
    const float out = d2;
    feedbackState = feedbackGain * out;
    d2 = d1;
    d1 = d0;
    // Needs the previous y, so s0 may be overwritten only after this sum.
    d0 = y + s0;
    s0 = y;
    return out;
}

void ExtendedLadderFilter::processBlock(float* buffer, int count) {
    const float coefficient = a, gain = feedbackGain;
    float state = s0, t0 = d0, t1 = d1, t2 = d2, fbState = feedbackState;
    for (int i = 0; i < count; ++i) {
        const float x = (0.8f * buffer[i] - fbState) * 0.8f;
        const float y = (x - state) * coefficient + x;
        const float out = t2;
        fbState = gain * out;
        t2 = t1;
        t1 = t0;
        t0 = y + state;
        state = y;
        buffer[i] = out;
    }
    s0 = extendedClean(state);
    d0 = extendedClean(t0);
    d1 = extendedClean(t1);
    d2 = extendedClean(t2);
    feedbackState = extendedClean(fbState);
}

// Runs x through four sections, each returning its new plus its previous state, which doubles a
// constant input. mix blends from the fourth section's output at 0 to three times the third
// section's state at 1. The feedback stored here is used by the next step.
float ExtendedLadderFilter::fourStageStep(float x, float& t4) {
    float u = x;
    float q3 = 0.0f;
    float* states[4] = {&s0, &d0, &d1, &d2};
    for (int n = 0; n < 4; ++n) {
        float& v = *states[n];
        const float next = (u - v) * a + u;
        u = next + v;
        v = next;
        if (n == 2)
            q3 = next;
    }
    t4 = u;
    feedbackState = feedbackGain * t4;
    return (3.0f * q3 - t4) * mix + t4;
}

void ExtendedLadderFilter::processFourStageSample(float input, float* output) {
    float t4;
    *output = fourStageStep((input - feedbackState) * 0.25f, t4);
}

void ExtendedLadderFilter::processFourStage(float* buffer, int count) {
    for (int i = 0; i < count; ++i) {
        float t4;
        // The two factors of 0.25 cancel the gain of 16 that the four sections give a constant
        // input, leaving feedback and compensation aside.
        buffer[i] = fourStageStep((0.25f * buffer[i] - feedbackState) * 0.25f, t4) * compensation;
    }
}
