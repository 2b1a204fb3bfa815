#pragma once
// The part's own parameter block "SynthEngine": 163 settings of the part as a
// whole (quad output, polyphony and legato, pitch bend, velocity curve, gain
// and master filter, dual-source inputs, visualizers, effects bypass and aux
// routing, the 72 custom-control values, the scenes and the circular
// controller), at part parameter 2473 onwards. Its short keys and display
// names are two lists shared by every part engine of the process, made once
// by whichever engine asks first.
#include "ParamBlock.h"

class StringList;

class SynthEngineParamBlock : public ParamBlock {
public:
    static constexpr int kParameterCount = 163;
    static constexpr int kFirstPartParameter = 2473;

    SynthEngineParamBlock();

    StringList* shortKeyList() override { return &keys(); }
    StringList* displayNameList() override { return &names(); }
    // The lists are complete from their first use; nothing is left to define.
    void defineNames() override {}

    // The process-wide lists (163 entries each).
    static StringList& keys();
    static StringList& names();
};
