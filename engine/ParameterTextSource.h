#pragma once
// What the modulation table asks a part engine for the display text of a
// target's parameter value: the engine answers with its value display.
#include "ModSourceTable.h"

class ParameterTextSource : public ModValueDisplay {
public:
    // ModValueDisplay: the display text of parameter id at value.
    void writeValueText(int id, float value, char* text) override { describeParameterValue(id, value, text); }
    // The same; always 1.
    virtual int describeParameterValue(int id, float value, char* text) = 0;
};
