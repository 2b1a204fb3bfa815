/*
 * Builds a constant-power pan table once at start-up and interpolates in it, and steps an LFO
 * whose output can ramp up after a trigger. Setting the LFO computes its phase step and fade
 * factor; startFade has to follow for a new fade length to end at full level.
 */
#include "FadeInLfo.h"

#include "PhaseLfo.h"

#include <cmath>

namespace {

struct PanLawTable {
    float left[130];
    float right[130];

    PanLawTable()
    {
        for (int i = 0; i <= 64; ++i) {
            // left^2 + right^2 stays 2 in entries 0 to 128; the centre, entry 64, gives 1 and 1.
            right[i] = static_cast<float>(i) / 64.0f;
            left[i] = std::sqrt(2.0f - right[i] * right[i]);
        }
        for (int i = 65; i <= 127; ++i) {
            left[i] = static_cast<float>(127 - i) / 64.0f;
            right[i] = std::sqrt(2.0f - left[i] * left[i]);
        }
        left[128] = 0.0f;
        right[128] = std::sqrt(2.0f);
        // Lets position 1 interpolate: k = 128 reads this entry with weight 0.
        left[129] = 0.0f;
        right[129] = 0.0f;
    }
};

const PanLawTable kPanLaw;

} // namespace

void panLawEntry(int index, float& left, float& right)
{
    if (index < 0)
        index = 0;
    if (index > 129)
        index = 129;
    left = kPanLaw.left[index];
    right = kPanLaw.right[index];
}

void panGains(float position, float& left, float& right)
{
    // Positions outside 0 .. 1 are held at the ends so the table is never
    // read outside its entries.
    if (!(position >= 0.0f))
        position = 0.0f;
    if (position > 1.0f)
        position = 1.0f;
    const float scaled = position * 128.0f;
    const int k = static_cast<int>(scaled);
    const float t = scaled - static_cast<float>(k);
    left = kPanLaw.left[k] * (1.0f - t) + kPanLaw.left[k + 1] * t;
    right = kPanLaw.right[k] * (1.0f - t) + kPanLaw.right[k + 1] * t;
}

void FadeInLfo::set(int32_t newWaveform, float newRate, float fadeSeconds)
{
    rate = newRate;
    waveform = newWaveform;
    step = lfoPhaseUnits(tickPeriod * kLfoCycle * newRate);
    const float ticks = fadeSeconds * tickRate;
    // The range test also turns NaN into no fade and keeps the cast within int32_t.
    fadeTicks = ticks > 0.0f && ticks < 2.0e9f ? static_cast<int32_t>(ticks) : 0;
    // Over fadeTicks multiplications the gain grows 100-fold, from 0.01 to 1; 0.5 s at 1378.125
    // ticks per second makes 689 ticks.
    if (fadeTicks > 0)
        fadeFactor = std::pow(10.0f, 2.0f / static_cast<float>(fadeTicks));
}

void FadeInLfo::startFade()
{
    fadeRemaining = fadeTicks;
    fadeGain = fadeTicks > 0 ? 0.01f : 1.0f;
}

float FadeInLfo::tick()
{
    float value = lfoBasicWaveform(waveform, phase);
    // Added as unsigned because the phase has to wrap and signed overflow is undefined.
    phase = static_cast<int32_t>(static_cast<uint32_t>(phase) + static_cast<uint32_t>(step));
    if (fadeRemaining > 0) {
        fadeRemaining -= 1;
        fadeGain *= fadeFactor;
        value *= fadeGain;
    }
    return value;
}
