/*
 * Plays a looped noise table at a given frequency, either directly or as the difference of two
 * read positions. setFrequency picks the table and the step per frame, and each sample call reads
 * at noisePhase and then advances it.
 */
#include "NoiseTableOscillator.h"

#include "RandomNumbers.h"
#include "WavetableSets.h"

#include <cmath>

namespace {
constexpr float kLengthF = static_cast<float>(kWavetableLength);
constexpr int kMask = kWavetableLength - 1;
} // namespace

NoiseTableOscillator::NoiseTableOscillator(float hz, float rate) {
    init(hz, rate);
    restart(hz, rate);
}

NoiseTableOscillator::~NoiseTableOscillator() = default;

void NoiseTableOscillator::restart(float hz, float rate) {
    resetBaseFields(hz, rate);
    setFrequency(hz);
    noisePhase = randomUnipolar() * 200.0f + 600.0f;
}

// The negated test also turns a NaN into 0.002. The frequency field is held at 10 or above, but
// the table step follows f itself: at 5 Hz, period is based on 10 and noiseIncrement on 5.
void NoiseTableOscillator::setFrequency(float f) {
    if (!(f >= 0.002f))
        f = 0.002f;
    frequency = f > 10.0f ? f : 10.0f;
    period = sampleRate / frequency;
    updateControlFactor();
    noiseIncrement = kLengthF * f / sampleRate;
    if (noiseIncrement > kLengthF)
        noiseIncrement = kLengthF; // one cycle per frame at most
    // Limited before the cast, since converting a float too large for int is undefined.
    const float twice = 2.0f * f;
    noiseTableNumber = wavetableIndexFor(twice < 32767.0f ? static_cast<int>(twice) : 32767);
    noiseTable = noiseTableSet() + noiseTableNumber * kWavetableLength;
}

void NoiseTableOscillator::advance() {
    noisePhase += noiseIncrement;
    while (noisePhase > kLengthF)
        noisePhase -= kLengthF;
}

float NoiseTableOscillator::nextSample() {
    // The table is periodic: a phase of exactly 4096 reads entry 0.
    const float v = noiseTable[static_cast<int>(noisePhase) & kMask];
    advance();
    return v;
}

float NoiseTableOscillator::nextPulseSample(float width) {
    const float a = noiseTable[static_cast<int>(noisePhase) & kMask];
    // Maps width 0..1 to 0.01..0.99 of the table, so the two reads never coincide; width 0.5 reads
    // 2048 entries behind.
    float c = noisePhase - (width * 0.98f + 0.01f) * kLengthF;
    while (c < 0.0f)
        c += kLengthF;
    const float v = a - noiseTable[static_cast<int>(c) & kMask];
    advance();
    return v;
}

void NoiseTableOscillator::render(float* left, float* right, int count, int, const float*, float, float, float) {
    for (int i = 0; i < count; ++i)
        left[i] = nextSample();
    for (int i = 0; i < count; ++i)
        right[i] = left[i];
}
