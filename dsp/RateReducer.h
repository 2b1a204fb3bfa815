#pragma once
#include "BandLimitedStepRing.h"

// Sample-and-hold rate reducer: holds one input value for a number of frames,
// then jumps to the current input, as a converter at a lower rate would. The
// jumps are softened with band-limited steps, the hold length can jitter from
// block to block, and the result is mixed with the dry signal.
//
// Also known as `SampleRateReducer`.
class RateReducer {
public:
    RateReducer() { reset(); }

    // Empties the step ring; countdown = held = 0; 44100 Hz.
    void reset();
    // countdown = held = 0; the step ring keeps its state.
    void setSampleRate(float rate);

    // In place. amount and mix are 0..1, jitter 0 or more. |amount| < 0.001 is a
    // bypass that remembers the last sample.
    void process(float* samples, int count, float amount, float jitter, float mix);

    BandLimitedStepRing residual;
    float countdown;   // frames left until the next held value
    float held;        // the value being held
    float sampleRate;  // Hz
};
