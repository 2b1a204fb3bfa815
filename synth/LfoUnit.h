#pragma once
// One of a part's LFOs as its parameters drive it: the main oscillator, a
// second oscillator that serves as its pulse, and the pulse switch, pulse mix
// and scale beside them.
#include "Lfo.h"

#include <cstdint>

struct LfoUnit {
    Lfo main;
    Lfo pulse;
    int32_t pulseOn = 0;
    float pulseMix = 0.0f;
    float scale = 1.0f;
};
