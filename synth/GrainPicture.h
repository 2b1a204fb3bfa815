#pragma once
#include <cstdint>

// What the editor draws of one set of grains, copied while the owning voice
// is not rendering: whether the set plays, and for each grain whether it is
// idle (not 0: nothing to draw) and where it reads, 0..1 of the sound.
struct GrainPicture {
    static constexpr int kGrains = 48;
    int32_t active = 0;
    uint8_t idle[kGrains] = {};
    float position[kGrains] = {};
};
