/*
 * Computes second-order coefficients from cutoff and resonance and runs them over a buffer in
 * place. The three designs share one angle calculation and overwrite the same coefficients, so the
 * last one called decides the response; the filter state is left alone. Both process methods carry
 * that state from block to block but do not call sanitize, so the owner has to.
 */
#include "RbjSection.h"

#include "FilterState.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kAngular = 6.2824f;

// sin and cos of the design angle, and 1 / (1 + alpha) for the given Q.
struct SectionAngle {
    float cosine;
    float alpha;
    float norm;
};

SectionAngle sectionAngle(float sampleRate, float hz, float q) {
    // The cap keeps w at or below about 3.078, under pi, so the sine and alpha stay positive for a
    // positive hz and q.
    const float w = std::min(hz, 0.49f * sampleRate) * kAngular / sampleRate;
    SectionAngle a;
    a.cosine = std::cos(w);
    a.alpha = std::sin(w) / (2.0f * q);
    a.norm = 1.0f / (1.0f + a.alpha);
    return a;
}

} // namespace

void RbjSection::sanitize() {
    flushAbnormalState(x1);
    flushAbnormalState(x2);
    flushAbnormalState(y1);
    flushAbnormalState(y2);
}

void RbjSection::designBandPass(float hz, float resonance) {
    const float q = 0.9f * resonance + 0.1f;
    const SectionAngle a = sectionAngle(sampleRate, hz, q);
    gain = 0.4f * q + 0.5f;
    b0 = a.alpha / (1.0f + a.alpha);
    b1 = 0.0f;
    b2 = -a.alpha / (1.0f + a.alpha);
    a1 = -2.0f * a.cosine / (1.0f + a.alpha);
    a2 = (1.0f - a.alpha) / (1.0f + a.alpha);
}

void RbjSection::designNotch(float hz, float resonance) {
    // Resonance lowers Q from 0.9 to 0.1 here, so more resonance widens the notch.
    const SectionAngle a = sectionAngle(sampleRate, hz, 0.9f - 0.8f * resonance);
    b0 = b2 = 1.0f / (1.0f + a.alpha);
    b1 = a1 = -2.0f * a.cosine / (1.0f + a.alpha);
    a2 = (1.0f - a.alpha) / (1.0f + a.alpha);
}

void RbjSection::designHighPass(float hz, float resonance) {
    const SectionAngle a = sectionAngle(sampleRate, hz, 2.5f * resonance + 0.5f);
    // b1 is -2 times b0, so the numerator sums to zero and a constant input is blocked.
    b0 = b2 = (1.0f + a.cosine) / 2.0f / (1.0f + a.alpha);
    b1 = -(1.0f + a.cosine) / (1.0f + a.alpha);
    a1 = -2.0f * a.cosine / (1.0f + a.alpha);
    a2 = (1.0f - a.alpha) / (1.0f + a.alpha);
}

void RbjSection::process(float* x, int count) {
    float s1 = x1, s2 = x2, t1 = y1, t2 = y2;
    for (int i = 0; i < count; ++i) {
        const float in = x[i];
        const float y = b0 * in + b1 * s1 + b2 * s2 - a1 * t1 - a2 * t2;
        s2 = s1;
        s1 = in;
        t2 = t1;
        t1 = y;
        x[i] = y;
    }
    x1 = s1;
    x2 = s2;
    y1 = t1;
    y2 = t2;
}

void RbjSection::processBandPass(float* x, int count) {
    float s1 = x1, s2 = x2, t1 = y1, t2 = y2;
    for (int i = 0; i < count; ++i) {
        // s1 keeps this sum, not the raw sample. The band-pass design peaks at a gain of 1, so
        // feeding back 0.9 of the unscaled output keeps the loop gain below 1.
        const float v = x[i] + 0.9f * t1;
        const float y = b0 * v + b1 * s1 + b2 * s2 - a1 * t1 - a2 * t2;
        s2 = s1;
        s1 = v;
        t2 = t1;
        t1 = y;
        x[i] = y * gain;
    }
    x1 = s1;
    x2 = s2;
    y1 = t1;
    y2 = t2;
}
