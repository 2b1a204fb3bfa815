#pragma once
// What a layer's voice multiplier hands its element once the element's
// source has started: the unison stack's feeds, the grain ensemble's inputs
// and choices. A null feed leaves that generator off.
#include <cstdint>

struct ModSource;

struct LayerMultiplierFeeds {
    // 0 unison, 1 harmony voices, 2 grains, 3 organ; -1 the multiplier is off.
    int32_t type = -1;
    // Whether the element plays a sound source (else its synthesis source).
    int32_t sampled = 0;
    // The unison stack: voice count, spread, spread range, width, octave.
    ModSource* unisonCount = nullptr;
    ModSource* unisonSpread = nullptr;
    ModSource* unisonRange = nullptr;
    ModSource* unisonWidth = nullptr;
    ModSource* unisonOctave = nullptr;
    // The grain ensemble's eleven inputs and its choices.
    ModSource* grainInputs[11] = {};
    int32_t hasGrains = 0;
    int32_t positionMode = 0;
    int32_t octaveMode = 2;
    int32_t grainVariant = 0;
};
