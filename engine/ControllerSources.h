#pragma once
// The part's eleven performance-controller outputs - wheel, pressure, bend,
// breath, foot, expression, sustain, sostenuto, soft, legato and one free
// controller, in the order of the controller map's entries - and the glide
// state that moves the wheel's output towards a new position instead of
// jumping. Only the bend rests at the centre.
#include "ModOutput.h"

#include <cstdint>

struct ControllerSources {
    static constexpr int kCount = 11;
    static constexpr int kBend = 2;

    ControllerSources() { outputs[kBend].polarity = 1; }

    ModOutput outputs[kCount];

    // The wheel's glide.
    float target = 0.0f;   // the value the wheel glides to
    float step = 0.001f;   // signed change per tick
    float current = 0.0f;  // the wheel's present value
    float minStep = 0.001f; // the unsigned step last computed
    float divisor = 1.0f;
    int32_t useDivisor = 0; // when set the step is divided by divisor
};
