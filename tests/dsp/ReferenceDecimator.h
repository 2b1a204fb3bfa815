#pragma once
// The half-band decimator written plainly, as the tests' reference: two chains
// of six first-order all-pass sections, each section keeping its previous
// input and output; the even input samples run through path B, the odd ones
// through path A, and the two outputs are summed.
#include "FilterWorkBuffers.h"

struct ReferenceDecimator {
    float a[6][2] = {}, b[6][2] = {};

    // One sample through a chain: out = c (in - previous out) + previous in.
    static float chain(float (*s)[2], const float* c, float x) {
        for (int k = 0; k < 6; ++k) {
            const float y = c[k] * (x - s[k][1]) + s[k][0];
            s[k][0] = x;
            s[k][1] = y;
            x = y;
        }
        return x;
    }
    // One output sample from an input pair.
    float step(float even, float odd, float gain) {
        const float e = chain(b, FilterWorkBuffers::kPathB, even);
        const float o = chain(a, FilterWorkBuffers::kPathA, odd);
        return (o + e) * gain;
    }
};
