/*
 * Converts knob positions to gains, frequencies, decibel text and envelope values with closed
 * formulas, a table search and a cheap power of two. setCurve derives the constants that
 * exponentialAt and powerAt share. exponentialAt also rewrites its cached window, so a result can
 * depend slightly on the positions asked before. A ramp is prepared by start and advanced by step.
 */
#include "KnobCurves.h"

#include "ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

const float kLevelStepGains[35] = {
    0.178f,    0.199f,    0.211f,    0.224f,    0.237f,    0.251f,    0.266f,    0.282f,    0.2985f,
    0.315999f, 0.334999f, 0.354999f, 0.375999f, 0.397998f, 0.422f,    0.447f,    0.472999f, 0.500999f,
    0.530999f, 0.561998f, 0.595998f, 0.630997f, 0.667997f, 0.707996f, 0.749996f, 0.793995f, 0.825995f,
    0.852994f, 0.877994f, 0.900994f, 0.923994f, 0.944993f, 0.966993f, 0.987993f, 1.0f};

constexpr float kCurveExponentScale = 3.3149889f;

// Below this span the exponential is numerically a straight line (and at a
// curvature of 0 its normaliser would be infinite).
constexpr float kStraightCurveSpan = 1e-4f;

// Clamps without branches: outside the range the two absolute values cancel x, leaving about
// 0.00001 below and 9.9999 above, so the truncated power is 0 to 9.
float clampCurvature(float x)
{
    return (std::fabs(x - 0.00001f) + 9.999909f - std::fabs(x - 9.9999f)) * 0.5f;
}

// Mixes p^power with p^(power + 1): p 0.5, power 2 and fraction 0.5 give 0.25 + 0.5 * (0.125 -
// 0.25) = 0.1875.
float blendPowers(float p, int power, float fraction)
{
    float pn = 1.0f;
    for (int i = 0; i < power; ++i)
        pn *= p;
    const float pn1 = pn * p;
    return pn + fraction * (pn1 - pn);
}

void appendDecibelText(char* text, float gain)
{
    // The 11 bytes include the terminator, which strcat needs.
    if (gain <= 0.0f)
        std::memcpy(text, "   -inf   ", 11);
    else
        formatFixedDecimals(text, 2, 20.0f * std::log10(gain));
    std::strcat(text, " dB");
}

} // namespace

float fastExp2(float y)
{
    // Keep the bit pattern inside the normal float range.
    y = std::clamp(y, -126.0f, 127.99f);
    const float fl = std::floor(y);
    const float f = y - fl;
    // Adding 127 and scaling by 2^23 puts floor(y) in the exponent field and the corrected
    // fraction in the mantissa; 0.5 gives 1.4151 against the true 1.4142.
    const int32_t bits = static_cast<int32_t>((y + 127.0f - 0.33971f * (f - f * f)) * 8388608.0f);
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

void CurveShape::setCurve(float x)
{
    fraction = 0.0f;
    power = 0;
    floorValue = fastExp2(-kCurveExponentScale * x);
    span = 1.0f - floorValue;
    normaliser = span != 0.0f ? 1.0f / span : 0.0f;
    // A low edge above and a high edge below every position make both window tests fail, so no
    // value of the former curve is reused.
    lowPos = 2.0f;
    midPos = 0.5f;
    highPos = -1.0f;
    halfWidth = 0.02f;
    curvature = x;
    const float c = clampCurvature(x);
    power = static_cast<int>(c);
    fraction = 1.0f - (static_cast<float>(power) + 1.0f - c);
}

float CurveShape::exponentialValue(float q) const
{
    return (fastExp2((q * curvature - curvature) * kCurveExponentScale) - floorValue) * normaliser;
}

float CurveShape::exponentialAt(float position)
{
    const float p = std::clamp(position, 0.0f, 1.0f);
    if (std::fabs(span) < kStraightCurveSpan)
        return p;
    // Strict comparisons keep the divisor above zero even where clamping has put an edge on the
    // middle.
    if (midPos < p && p < highPos)
        return midValue + (p - midPos) / (highPos - midPos) * (highValue - midValue);
    if (lowPos < p && p < midPos)
        return lowValue + (p - lowPos) / (midPos - lowPos) * (midValue - lowValue);
    lowPos = std::clamp(p - halfWidth, 0.0f, 1.0f);
    highPos = std::clamp(p + halfWidth, 0.0f, 1.0f);
    midPos = p;
    lowValue = exponentialValue(lowPos);
    midValue = exponentialValue(midPos);
    highValue = exponentialValue(highPos);
    return midValue;
}

float CurveShape::powerAt(float position) const
{
    return blendPowers(position, power, fraction);
}

float powerCurveAt(float position, float curvature)
{
    const float c = clampCurvature(curvature);
    const int power = static_cast<int>(c);
    return blendPowers(position, power, c - static_cast<float>(power));
}

float knobToCutoffHz(float knob)
{
    return 50.0f + 18950.0f * knob * knob * knob;
}

float cutoffHzToKnob(float hz)
{
    const float x = (hz - 50.0f) / 18950.0f;
    return x > 0.0f ? std::pow(x, 0.33333f) : 0.0f;
}

float knobToGain(float knob)
{
    const float x = knob * 1.33333f;
    if (x <= 1.0f)
        return x * x;
    // c is 1.5x - 1: it is 0.5 at the joint, where the cubic meets the square at 1, and 1 at full
    // knob, giving 3.
    const float c = (3.0f * x - 1.0f) * 0.5f - 0.5f;
    return (c - 0.5f) * 4.0f * c * c + 1.0f;
}

float unityGainKnob()
{
    return 0.75f;
}

void formatGainKnobDecibels(char* text, float knob)
{
    appendDecibelText(text, knobToGain(knob));
}

void formatLinearGainDecibels(char* text, float knob)
{
    appendDecibelText(text, knob / 0.75f);
}

float levelStepToGain(int step)
{
    if (step < -24)
        return kLevelStepGains[0];
    return kLevelStepGains[std::min(step + 24, 34)];
}

int gainToLevelStep(float gain)
{
    int best = 0;
    float bestDistance = std::min(std::fabs(gain - kLevelStepGains[0]), 10000.0f);
    for (int i = 1; i < 35; ++i) {
        const float distance = std::fabs(gain - kLevelStepGains[i]);
        // Strictly smaller, so a tie keeps the lower step.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best - 24;
}

void QuadraticRamp::start(float length, float startValue, float endValue, float curve)
{
    const float g = (endValue - startValue) * (1.0f - 2.0f * curve);
    // After n steps the value has moved n (D - 2g) / length + h n^2, D being the whole change.
    // From 0 to 1 in 4 steps with curve 0.25 it goes 0.0625, 0.25, 0.5625, 1.
    const float h = 2.0f * g / (length * length);
    value = startValue;
    increment = ((endValue - startValue) - 2.0f * g) / length + h;
    incrementChange = 2.0f * h;
}

void QuadraticRamp::step()
{
    // The value takes the old increment first; the extra h in start counts on this order.
    value += increment;
    increment += incrementChange;
}
