#pragma once
// The harmonics of a layer's oscillator (47 places inside the oscillator
// group, from its place 102): four added harmonics n = 1 to 4, each with nine
// values - on, level, pan, fine tune, semitones, shape, symmetry, sync and
// waveform - where value row j of harmonic n sits at place 5 j + n - 1; then
// the mode (45) and the mix (46). Also the record the layer keeps of them and
// the exchange of the places with an element.
#include "GroupParamBlock.h"

#include <cstdint>

class XmlElement;

class HarmonicsParamBlock : public GroupParamBlock {
public:
    static constexpr int kParameterCount = 47;
    static constexpr int kModePlace = 45;
    static constexpr int kMixPlace = 46;

    HarmonicsParamBlock();
    static GroupNameLists& lists();

    // The places of the group whose first is firstIndex as attributes under
    // their keys: harmonic by harmonic the nine rows (defaults 0, level 0.75,
    // pan and tune 0.5, semitones step 12), then mode and mix (0); writing
    // then ends the attribute list.
    static void exchangeXml(XmlElement& element, int firstIndex, int writing, ParamBlockEngine* engine);
};

// The layer's harmonics as its voices use them.
struct HarmonicsSettings {
    int32_t active[4] = {};   // 1 when the value is above 0.01
    float level[4] = {};
    float pan[4] = {};
    float tune[4] = {};       // frequency ratio, one semitone either way
    int32_t semitones[4] = {}; // -24 .. +24
    float ratio[4] = {};      // the pitch ratio for the note being started (the voice start writes it)
    float shape[4] = {};
    float symmetry[4] = {};
    float sync[4] = {};
    int32_t wave[4] = {};
    int32_t mode = 0;
    int32_t changed = 0;      // set by every accepted value
};

// Stores the value of one place into the record. Answers the place's
// harmonic (0 to 3; 0 for the mode) with the stored value in *stored, or -1
// for a place the record does not keep (the unnamed places and the mix).
int applyHarmonicsParameter(int place, HarmonicsSettings& harmonics, float value, float* stored = nullptr);
