/*
 * Follows the loudness of 32-sample blocks, rising with an attack coefficient and falling with a
 * release one. The setters store a time or rate and recompute what derives from it. processBlock
 * takes one step per block and smooths the result, while processSamples takes one per sample and
 * writes each level out. Both move the same `level`.
 */
#include "LevelDetector.h"

#include "SignalBlock.h"

#include <cmath>

namespace {

constexpr float kDetectorTimeBase = 2.7185f;

// 1 - base^(-steps / samples): the fraction closed per step of `steps` samples.
float detectorCoef(float steps, float samples)
{
    return 1.0f - std::pow(kDetectorTimeBase, -steps / samples);
}

// Bilinear one-pole low-pass, with k twice the rate it runs at; b0 + b1 + a1 is 1, so a steady
// level passes unchanged.
void detectorSmoother(float w, double k, float& b0, float& b1, float& a1)
{
    b0 = static_cast<float>(w / (k + w));
    b1 = b0;
    a1 = static_cast<float>((k - w) / (k + w));
}

float detectorPeak(const float* x)
{
    float peak = 0.0f;
    for (int i = 0; i < 32; ++i)
        peak = std::fmax(peak, std::fabs(x[i]));
    return peak;
}

} // namespace

void LevelDetector::computeCoefficients()
{
    // Zero attack is split off because w would be infinite and the smoother NaN; instead the level
    // jumps to the input and the smoother passes it through.
    if (attackTime != 0.0f) {
        attackCoef = detectorCoef(1.0f, attackTime * sampleRate);
        // An attack of 0.001 s at 44100 Hz is 44.1 samples: 0.0224 per sample, 0.516 per block of
        // 32.
        attackCoefBlock = detectorCoef(32.0f, attackTime * sampleRate);
        const float w = (1.0f / (attackTime * 2.5f)) * 6.2831855f;
        detectorSmoother(w, 2.0 * sampleRate, smoothB0, smoothB1, smoothA1);
        detectorSmoother(w, 2.0 * blockRate, blockB0, blockB1, blockA1);
    } else {
        attackCoef = attackCoefBlock = 1.0f;
        smoothB0 = blockB0 = 1.0f;
        smoothB1 = smoothA1 = blockB1 = blockA1 = 0.0f;
    }
    releaseCoef = detectorCoef(1.0f, releaseTime * sampleRate);
    releaseCoefBlock = detectorCoef(32.0f, releaseTime * sampleRate);
    holdSamples = static_cast<int32_t>(sampleRate * holdTime);
}

void LevelDetector::setSampleRate(int32_t newMode, float rate)
{
    sampleRate = smoothRate = rate;
    mode = newMode;
    blockRate = rate * 0.03125f;
    computeCoefficients();
}

void LevelDetector::setAttackTime(float seconds)
{
    attackTime = seconds;
    computeCoefficients();
}

void LevelDetector::setReleaseTime(float seconds)
{
    releaseTime = seconds;
    computeCoefficients();
}

void LevelDetector::setHoldTime(float seconds)
{
    holdTime = seconds;
    holdSamples = static_cast<int32_t>(seconds * sampleRate);
}

void LevelDetector::reset()
{
    level = 0.0f;
    holdCount = 0;
    lastLevel = smoothed = 0.0f;
    blockLastLevel = blockSmoothed = 0.0f;
}

void LevelDetector::processBlock(const StereoSignalBlock& block)
{
    float p = detectorPeak(block.left.data);
    if (mode != 1)
        p = (p + detectorPeak(block.right.data)) * 0.5f;
    level += (p - level) * (p > level ? attackCoefBlock : releaseCoefBlock);
    const float y = blockB0 * level + blockB1 * blockLastLevel + blockA1 * blockSmoothed;
    // Saved after y is formed, since the smoother needs the previous block's values.
    blockSmoothed = y;
    blockLastLevel = level;
}

void LevelDetector::processSamples(SignalBlock& out, const StereoSignalBlock& in)
{
    const float* left = in.left.data;
    const float* right = in.right.data;
    float* dst = out.data;
    for (int i = 0; i < 32; ++i) {
        const float v = mode == 1 ? std::fabs(left[i]) : (std::fabs(left[i]) + std::fabs(right[i])) * 0.5f;
        level += (v - level) * (v > level ? attackCoef : releaseCoef);
        dst[i] = level;
    }
    // Ends the release tail at zero before it decays into subnormal numbers.
    if (level < 1e-8f)
        level = 0.0f;
}
