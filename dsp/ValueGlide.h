#pragma once
// Moves a control value toward its target in fixed steps, once per block, so
// that control changes do not click.
#include <cstdint>

struct ValueGlide {
    float current = 0.0f;
    float target = 0.0f;
    bool active = false;          // true while `current` moves
    int32_t multiplicative = 0;   // 1: ratio steps of 1.005; otherwise fixed steps
    int32_t coarse = 0;           // nonzero: fixed steps of 0.01, else 0.001

    // One step; returns whether the glide was active before the step.
    bool step();
};
