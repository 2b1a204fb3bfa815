#pragma once
#include "BandLimitedStepRing.h"

#include <cstdint>

// Quantises a block to a number of amplitude steps. With a residual amount it
// adds the band-limited residual of each step change, so the staircase is
// smoothed.
class BitCrusher {
public:
    BitCrusher() : lastStep(0) { reset(); }

    // Empties the residual; steps = 4 (lastStep stays).
    void reset();
    // steps = 2^(14 x^3 + 2), x clamped to 0..1: 4 steps at 0, 65536 at 1.
    void setResolution(float x);
    // The rate is not used: forgets the previous step and rewinds the residual.
    void setSampleRate(float rate);
    // In place. |amount| >= 0.001 truncates to the step below and adds the
    // residual scaled by amount; otherwise rounds to the nearest step. 64000
    // steps or more leave the buffer unchanged.
    void process(float* buffer, int count, float amount, float mix);

    float steps;
    BandLimitedStepRing residual;
    int32_t lastStep;
};
