/*
 * Runs one signal through two filters that share every setting except the cutoff.
 */
#include "DetunedFilterPair.h"

DetunedFilterPair::DetunedFilterPair() : spread(0.0f) {}

void DetunedFilterPair::setSampleRate(float rate) {
    filters[0].setSampleRate(rate);
    filters[1].setSampleRate(rate);
}

void DetunedFilterPair::set(int32_t mode, float cutoffHz, float resonance, float drive, float shape,
                            float newSpread) {
    spread = newSpread;
    // At 1000 Hz a spread of 0.2 gives 900 and 1100 Hz. The second filter is set even when process
    // skips it.
    filters[0].set(mode, cutoffHz * (1.0f - 0.5f * spread), resonance, drive, shape);
    filters[1].set(mode, cutoffHz * (1.0f + 0.5f * spread), resonance, drive, shape);
}

void DetunedFilterPair::process(float* buffer, int count) {
    filters[0].process(buffer, count);
    if (spread > 0.01f)
        filters[1].process(buffer, count);
}
