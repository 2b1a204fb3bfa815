#pragma once
// Plays a layer as a drawbar organ: each block it tunes up to ten partials of
// its owner's bank to the footages of the held note, renders them and mixes
// them at drawbar levels, with percussion on the second or third harmonic and,
// below note 36, the two pedal drawbars instead of the manual ones.
// Frequencies are in the bank's units (twice the sounding pitch).
#include "AudioBlock.h"

#include <cstdint>

class PartialBank;
class TuningTable;

class TonewheelRenderer {
public:
    static constexpr int kComponents = 10;

    TonewheelRenderer() { scratch.initStereo(); }

    // A new note: elapsed 0, levels without history, switches from the
    // settings (29 values in organ-settings order). retrigger 0 marks a legato note.
    void setUp(PartialBank* owner, int retriggerValue, const float* settingsValues, const TuningTable* table);
    // Replaces the block's content with the organ.
    void render(AudioBlock* block, int useFm, const float* fm);

    // The frequency of a component: ratio × frequency, folded into the organ's
    // range when foldback is on.
    static float componentFrequency(float ratio, float frequency, bool foldback, bool pedal);

    int32_t percussionOn = 0, percussionSoft = 0, percussionFast = 0, percussionThird = 0;
    int32_t foldback = 0, mutesDrawbar9 = 0, legato = 0, damp = 0;
    float frequency = 0.0f;
    int32_t note = 0;
    int32_t pedalMode = 0;
    const float* settings = nullptr;
    PartialBank* bank = nullptr;
    float levels[kComponents];
    int32_t retrigger = 1;
    float elapsed = 0.0f;
    const TuningTable* tuning = nullptr;
    // The frequency each component was set to in the last block (0: silent).
    float componentFrequencies[kComponents] = {};

private:
    AudioBlock scratch;
    float fmScratch[kAudioBlockFrames];
};
