/*
 * Steps one 64-bit generator twice per frame, mixes the two values into a left and a right channel
 * and low-passes each channel in its own ladder. The seed is the state shared by render and
 * nextRandom, so each block carries on where the last draw stopped. restart replaces it for a new
 * note.
 */
#include "StereoNoiseSource.h"

#include "RandomNumbers.h"

namespace {
inline uint64_t nextSeed(uint64_t s) {
    return s * 196314165ULL + 907633515ULL;
}
} // namespace

StereoNoiseSource::StereoNoiseSource() {
    leftLadder.setSampleRate(44100.0f);
    rightLadder.setSampleRate(44100.0f);
    leftLadder.setCutoffResonance(10000.0f, 0.5f);
    rightLadder.setCutoffResonance(10000.0f, 0.5f);
}

StereoNoiseSource::~StereoNoiseSource() = default;

float StereoNoiseSource::nextRandom() {
    seed = nextSeed(seed);
    return bipolarFromState(seed);
}

void StereoNoiseSource::restart(float hz, float rate, uint64_t newSeed) {
    resetBaseFields(hz, rate);
    seed = newSeed;
}

float StereoNoiseSource::colourCutoff(float colour) {
    const float c = 1.0f - 0.5f * clamp01(colour);
    // Colour 0.5 gives c = 0.75, cubed about 0.422, so a cut-off near 8056 Hz.
    return c * c * c * 18930.0f + 70.0f;
}

void StereoNoiseSource::render(float* left, float* right, int frames, int, const float*, float colour,
                               float slope, float width) {
    const float c = 1.0f - clamp01(width);
    // The curve rises fast: width 0.5 already gives w = 0.75. At w = 1 the right channel holds
    // only the second value.
    const float w = 1.0f - c * c;
    uint64_t s = seed;
    for (int i = 0; i < frames; ++i) {
        const uint64_t s1 = nextSeed(s);
        const uint64_t s2 = nextSeed(s1);
        const float u = bipolarFromState(s1);
        const float v = bipolarFromState(s2);
        left[i] = 0.95f * u;
        right[i] = u + w * (0.95f * v - u);
        s = s2;
    }
    seed = s;
    if (frames <= 0)
        return;
    leftLadder.sampleRate = sampleRate;
    rightLadder.sampleRate = sampleRate;
    const float cutoff = colourCutoff(colour);
    leftLadder.setCutoffResonance(cutoff, 0.2f);
    rightLadder.setCutoffResonance(cutoff, 0.2f);
    leftLadder.processBlock(left, frames, clamp01(slope));
    rightLadder.processBlock(right, frames, clamp01(slope));
}
