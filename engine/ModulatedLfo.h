#pragma once
// LFOs whose output is amplitude-modulated by a second LFO: with the switch
// on, a share `depth` of the output follows the modulator and the rest stays
// as it is; the gain scales the result either way.
#include "Lfo.h"
#include "ModOutput.h"

#include <cstdint>

class ModulatedLfo : public Lfo {
public:
    // The modulator runs waveform 3; the switch starts off, the gain at 1.
    ModulatedLfo();

    // Advances both LFOs by n samples; the result is also this LFO's output.
    float tick(int n) override;

    Lfo modulator;
    int32_t modulationOn = 0;
    float depth = 0.0f;
    float gain = 1.0f;
};

// A modulated LFO as a modulation source: its value goes to the source
// record every tick. The held LFO advances as a plain LFO; the further LFO
// modulates it by this object's own switch, depth and gain.
class ModulatedLfoSource {
public:
    ModulatedLfoSource();

    float tick(int n);

    ModOutput source;
    ModulatedLfo lfo;
    Lfo further;
    int32_t modulationOn = 0;
    float depth = 0.0f;
    float gain = 1.0f;
};
