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

// One playing voice's grains as the editor draws them: copies, so that nothing
// of the voice is read after the copy.
struct GrainVoiceRecord {
    int32_t id = -1;  // the voice's number; -1 for a record not filled
    int32_t index = 0;  // the voice's key
    int32_t note = 60;
    GrainPicture sampleState;      // a sound-source layer's grain ensemble
    GrainPicture sampleSet;        // a sound-source layer's eight grains
    GrainPicture oscillatorState;  // a synth layer's grain ensemble
};
