#pragma once
// Up to four extra voices of a layer, each a partial of the owner's bank with
// its own frequency ratio, level, pan, kind and shape offsets, crossfaded
// against the owner's own output by the partial mix value.
//
// The configuration is 40 floats, per voice i = 0..3: [i] plays when not 0,
// [4+i] level (gain knob), [8+i] pan 0..1, [12+i] ratio factor A, [16+i] not
// read here, [20+i] ratio factor B, [24+i], [28+i], [32+i] morph, shape and
// sync offsets (0.5 none) and [36+i] kind override (0 the layer's kind, k
// kind k - 1); the last two groups are the bank's to apply.
#include "AudioBlock.h"

#include <cstdint>

class PartialBank;

constexpr int kPartialSetConfigSize = 40;

class PartialSet {
public:
    static constexpr int kVoices = 4;

    PartialSet() { scratch.initStereo(); }
    void setUp(PartialBank* owner);
    // Unless coherence is 1, the voices start at random phases in the next block.
    void setConfig(const float* configuration, float coherence);
    // Adds the voices to the block (which holds the owner's output, already
    // ramped by the owner). 0 without configuration or bank; else 1 unless a
    // voice reported that it has more to play.
    int render(AudioBlock* block, int useFm, const float* fm, float mix, int layer);

    const float* config = nullptr;
    PartialBank* bank = nullptr;
    int32_t phasesDone = 1;
    float coherence = 1.0f;
    float lastLevel = -1.0f;
    float voiceLevels[kVoices] = {-1.0f, -1.0f, -1.0f, -1.0f};

private:
    AudioBlock scratch;
    float fmScratch[kAudioBlockFrames];
};

// fm scaled by factor into out (count frames); out for the callers that hand
// per-frame frequencies on at another ratio without touching the caller's buffer.
const float* scaledFrequencies(const float* fm, int count, float factor, float* out);
