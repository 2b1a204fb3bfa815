#pragma once

// Coefficients of the oversampled state-variable filter cells: entries 0..255
// are the cutoff coefficients 2 sin(pi F[i] / (4 rate)) of the 256 cutoff
// steps, entries 256..511 the damping values of the 256 resonance steps.
struct CutoffTable {
    static const float kCutoffHz[256];
    static const float kDamping[256];

    // Fills the cutoff coefficients for the host rate and copies the damping values.
    void setSampleRate(float rate);

    float values[512] = {};
};
