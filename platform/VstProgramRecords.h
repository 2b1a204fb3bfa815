#pragma once
// The MIDI program name record of the VST 2.4 plug-in interface, declared from
// its documented layout: the program it describes, its name, the MIDI program
// and bank that select it, its category and flags.
#include <cstddef>
#include <cstdint>

struct MidiProgramName {
    std::int32_t thisProgramIndex;
    char name[64];
    signed char midiProgram;
    signed char midiBankMsb;
    signed char midiBankLsb;
    signed char reserved;
    std::int32_t parentCategoryIndex;  // -1 for none
    std::int32_t flags;
};

static_assert(sizeof(MidiProgramName) == 80, "MidiProgramName is 80 bytes");
static_assert(offsetof(MidiProgramName, parentCategoryIndex) == 72, "category follows the bank bytes");
