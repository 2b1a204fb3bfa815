#pragma once
#include "FourStageFilter.h"

#include <cstdint>

// Two four-stage filters in series, their cutoffs spread apart around the
// given one: cutoff × (1 - spread / 2) and cutoff × (1 + spread / 2). A
// spread of 0.01 or less runs only the first.
class DetunedFilterPair {
public:
    DetunedFilterPair();

    void setSampleRate(float rate);
    // mode, resonance, drive and shape as FourStageFilter::set, for both.
    void set(int32_t mode, float cutoffHz, float resonance, float drive, float shape, float spread);
    // In place.
    void process(float* buffer, int count);

    FourStageFilter filters[2];
    float spread;
};
