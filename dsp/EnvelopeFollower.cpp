/*
 * Turns rectified samples into a level that rises at the attack rate and falls at the release
 * rate, then smooths it once per block into output. The setters turn times and decibels into
 * coefficients, which depend on the sample rate and are rebuilt when it changes. level carries
 * over between blocks, and the smoother keeps its own history beside it.
 */
#include "EnvelopeFollower.h"

#include "SignalBlock.h"

#include <algorithm>
#include <cmath>

namespace {

// Exponential time constants use this base rather than e.
constexpr float kEnvelopeTimeBase = 2.7185f;
constexpr float kEnvelopeTwoPi = 6.2831855f;
constexpr float kEnvelopeFloor = 1e-6f;
// Both poles are 2 pi / (2.5 * attack time) for the times in setMode, 0.023 s and 0.0014 s, and
// must change with them.
constexpr float kSlowSmootherPole = 109.27278900146484f;
constexpr float kFastSmootherPole = 1795.1959228515625f;

float envelopeTimeCoef(float seconds, float rate)
{
    // At 0.023 s and 44100 Hz the exponent is -1 / 1014.3 and the result about 0.000986, the
    // attack value in init.
    return 1.0f - std::pow(kEnvelopeTimeBase, -1.0f / (seconds * rate));
}

} // namespace

void EnvelopeFollower::init()
{
    sampleRate = 44100.0f;
    level = 0.0f;
    attackTime = 0.023f;
    attackCoef = 0.000985503197f;
    blockRate = 1378.125f;
    lastLevel = 0.0f;
    smoothed = 0.0f;
    smoothB0 = 0.0381336324f;
    smoothB1 = 0.0381336324f;
    smoothA1 = 0.923732758f;
    releaseTime = 0.67f;
    releaseCoef = 3.38554382e-05f;
    output = kEnvelopeFloor;
    mode = 0;
    inputGain[0] = 4.05f;
    inputGain[1] = 5.2f;
    ceiling = 2.0f;
    extraGain = 1.0f;
}

void EnvelopeFollower::reset()
{
    level = 0.0f;
    lastLevel = 0.0f;
    smoothed = 0.0f;
    output = kEnvelopeFloor;
}

// The three coefficients sum to 1, so a steady level passes unchanged.
void EnvelopeFollower::designSmoother(float w)
{
    // Bilinear one-pole low-pass at the block rate; the pole is formed in
    // double precision and stored in single precision.
    const double k = 2.0 * static_cast<double>(blockRate);
    const double wd = w;
    smoothB0 = static_cast<float>(wd / (k + wd));
    smoothB1 = smoothB0;
    smoothA1 = static_cast<float>((k - wd) / (k + wd));
}

void EnvelopeFollower::setSampleRate(float rate)
{
    if (std::fabs(rate - sampleRate) <= 1.0f)
        return;
    sampleRate = rate;
    blockRate = rate * 0.03125f;
    attackCoef = envelopeTimeCoef(attackTime, sampleRate);
    designSmoother((1.0f / (attackTime * 2.5f)) * kEnvelopeTwoPi);
    releaseCoef = envelopeTimeCoef(releaseTime, sampleRate);
}

// Overwrites both times, so custom attack and release times have to be set after the mode.
void EnvelopeFollower::setMode(int32_t newMode)
{
    mode = newMode != 0 ? 1 : 0;
    float w;
    if (newMode != 0) {
        attackTime = 0.0014f;
        w = kFastSmootherPole;
    } else {
        attackTime = 0.023f;
        w = kSlowSmootherPole;
    }
    releaseTime = 0.67f;
    blockRate = sampleRate * 0.03125f;
    attackCoef = envelopeTimeCoef(attackTime, sampleRate);
    designSmoother(w);
    releaseCoef = envelopeTimeCoef(releaseTime, sampleRate);
}

// seconds must be above 0, as the smoother's pole divides by it.
void EnvelopeFollower::setAttackTime(float seconds)
{
    attackTime = seconds;
    attackCoef = envelopeTimeCoef(attackTime, sampleRate);
    designSmoother((1.0f / (seconds * 2.5f)) * kEnvelopeTwoPi);
}

void EnvelopeFollower::setReleaseTime(float seconds)
{
    releaseTime = seconds;
    releaseCoef = envelopeTimeCoef(releaseTime, sampleRate);
}

// Changes only the gain of mode 0: -14 dB gives 4.05 and -34 dB gives 40.5, so a lower threshold
// means a hotter detector.
void EnvelopeFollower::setThresholdDb(float dB)
{
    inputGain[0] = std::pow(10.0f, (-14.0f - dB) / 20.0f) * 4.05f;
}

void EnvelopeFollower::setCeilingDb(float dB)
{
    ceiling = std::pow(10.0f, dB / 20.0f);
}

// The ceiling limits only the rise. The fall ignores v, so a level just above a steady input dips
// below it and then climbs again.
inline float EnvelopeFollower::trackSample(float current, float v) const
{
    // Both branches are formed and one is selected, which keeps the loop free
    // of unpredictable jumps.
    const float rising = std::min(current + (v - current) * attackCoef, ceiling);
    const float falling = current * (1.0f - releaseCoef);
    return v > current ? rising : falling;
}

inline void EnvelopeFollower::smootherStep()
{
    const float y = smoothB0 * level + smoothB1 * lastLevel + smoothA1 * smoothed;
    smoothed = y;
    lastLevel = level;
    output = y;
}

void EnvelopeFollower::processBlock(const float* x)
{
    // The level stays in a register: stores to the record inside the loop
    // would put a memory round trip on the sample-to-sample chain.
    const float g = inputGain[mode] * extraGain;
    float current = level;
    for (int i = 0; i < 32; ++i)
        current = trackSample(current, std::fabs(x[i]) * g);
    // The floor keeps the level above zero for the next block and for the smoother.
    level = std::max(current, kEnvelopeFloor);
    smootherStep();
}

void EnvelopeFollower::processStereoBlock(const StereoSignalBlock& block)
{
    const float g = inputGain[mode] * extraGain;
    const float* left = block.left.data;
    const float* right = block.right.data;
    float current = level;
    for (int i = 0; i < 32; ++i)
        current = trackSample(current, (std::fabs(left[i]) + std::fabs(right[i])) * 0.5f * g);
    level = std::max(current, kEnvelopeFloor);
    smootherStep();
}

void EnvelopeFollower::decayBlock()
{
    // The closed form of 32 falling steps, matching a silent block without the loop.
    level = std::max(kEnvelopeFloor, level * std::pow(1.0f - releaseCoef, 32.0f));
    smootherStep();
}

void EnvelopeFollower::decay(float milliseconds)
{
    // With a release of 0.67 s, 670 ms scales the level by 1 / e, about 0.37. The smoother's
    // history is set to the same level below, so the next block starts without a transient from
    // before the gap.
    level = std::max(kEnvelopeFloor, level * std::exp(-0.001f * milliseconds / releaseTime));
    lastLevel = level;
    smoothed = level;
    output = level;
}
