#pragma once
// One of a part's eight LFOs as the engine keeps it: the output the
// modulation table routes ("LFO1" ... "LFO8", bipolar) and the LFO unit that
// makes its values. The engine makes the eight at construction with a slow
// middle-depth sine; the LFO parameters set them from then on.
#include "LfoUnit.h"
#include "ModOutput.h"

struct PartLfo {
    PartLfo()
    {
        unit.main.setOffsetAmplitudeRate(0.5f, 0.5f, 0.3f);
    }

    ModOutput output;
    LfoUnit unit;
};
