/*
 * Designs a second-order low-pass or high-pass section and runs it with a mild cubic saturation in
 * its feedback path. design also sets up a separate soft limiter, which limitBlock applies;
 * process uses neither that limiter nor outputGain. setSampleRate has to come before design,
 * because it zeroes the coefficients and history, and process gives silence until design has run.
 */
#include "SaturatingSection.h"

#include <cmath>
#include <initializer_list>

namespace {

inline float saturatingClean(float v) {
    const int kind = std::fpclassify(v);
    return (kind == FP_ZERO || kind == FP_NORMAL) ? v : 0.0f;
}

} // namespace

SaturatingSection::SaturatingSection() : outputGain(1.0f), damping(1.4142135f), warp(1.0f) {
    setSampleRate(44100.0f);
}

void SaturatingSection::setSampleRate(float rate) {
    sampleRate = rate;
    b0 = b1 = b2 = a1 = a2 = 0.0f;
    x1 = x2 = y1 = y2 = 0.0f;
    curve = 1.0f;
    ceiling = 1.2f;
    upper = 0.7f;
    lower = -0.7f;
    unity = 1.0f;
    kneeEnd = 1.7f;
}

void SaturatingSection::design(int type, float cutoffHz, float resonance, float drive) {
    outputGain = (1.0f - resonance) * 0.15f + 0.85f;
    // clamp(resonance, 0, 1) written without branches.
    const float clamped = 0.5f * (std::fabs(resonance) + 1.0f - std::fabs(resonance - 1.0f));
    // Serves as 1/Q: about 1.414 without resonance, down to 0.1 at full resonance.
    const float q = 1.4142135f - 1.3142135f * clamped;
    damping = q;
    const bool highPass = type == 1;
    const double limited = std::fmin(static_cast<double>(cutoffHz), static_cast<double>(sampleRate) * 0.25);
    const double k = std::tan(M_PI * limited / static_cast<double>(sampleRate));
    const double h = highPass ? k : 1.0 / k;
    warp = static_cast<float>(h);
    const double m = 1.0 / (static_cast<double>(q) * h + 1.0 + h * h);
    b0 = static_cast<float>(m);
    b1 = static_cast<float>(highPass ? -2.0 * m : 2.0 * m);
    b2 = static_cast<float>(m);
    a1 = static_cast<float>(highPass ? 2.0 * (h * h - 1.0) * m : 2.0 * (1.0 - h * h) * m);
    a2 = static_cast<float>((1.0 - static_cast<double>(q) * h + h * h) * m);

    // A drive of 0.3 gives ceiling 0.7 and threshold 0.525; 0.8 gives 1.5 and 1.14.
    if (drive > 0.5f)
        setLimiter(1.5f, drive * drive + 0.5f);
    else
        setLimiter(1.0f - drive, (1.0f - drive) * 0.75f);

    // A low-pass cutoff of 0 makes h infinite and a1 and a2 NaN; they become 0 here and the
    // section falls silent.
    for (float* v : {&b0, &b1, &b2, &a1, &a2})
        *v = saturatingClean(*v);
    sanitize();
}

void SaturatingSection::setLimiter(float newCeiling, float threshold) {
    ceiling = newCeiling;
    upper = threshold;
    // A gap of at least 0.001 keeps the division for curve finite: a drive of 1 asks for 1.5 on
    // both and gets an upper of 1.499.
    if (ceiling - upper < 0.001f)
        upper = ceiling - 0.001f;
    lower = -upper;
    kneeEnd = ceiling + (ceiling - upper);
    curve = 1.0f / (kneeEnd - upper);
}

float SaturatingSection::limit(float y) const {
    if (y > lower && y < upper)
        return y;
    const float magnitude = std::fabs(y);
    float shaped;
    if (magnitude > kneeEnd) {
        shaped = ceiling;
    } else {
        const float over = magnitude - upper;
        // A parabola that leaves upper with slope 1 and reaches ceiling with slope 0 at kneeEnd.
        // With ceiling 0.7 and upper 0.525, a magnitude of 0.7 gives about 0.656.
        shaped = (-0.5f * curve * over + 1.0f) * over + upper;
    }
    return y < 0.0f ? -shaped : shaped;
}

void SaturatingSection::limitBlock(float* buffer, int count) const {
    for (int i = 0; i < count; ++i)
        buffer[i] = limit(buffer[i]);
}

void SaturatingSection::sanitize() {
    x1 = saturatingClean(x1);
    x2 = saturatingClean(x2);
    y1 = saturatingClean(y1);
    y2 = saturatingClean(y2);
}

void SaturatingSection::process(float* buffer, int count) {
    sanitize();
    const float c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
    float in1 = x1, in2 = x2, out1 = y1, out2 = y2;
    for (int i = 0; i < count; ++i) {
        const float in = buffer[i];
        const float y = c0 * in + c1 * in1 + c2 * in2 - d1 * out1 - d2 * out2;
        buffer[i] = y;
        out2 = out1;
        // Only the fed-back copy is bent: an output of 1 is stored as 0.99.
        out1 = y - 0.01f * y * y * y;
        in2 = in1;
        in1 = in;
    }
    x1 = in1; x2 = in2; y1 = out1; y2 = out2;
}
