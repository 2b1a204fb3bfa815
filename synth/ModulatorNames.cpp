/*
 * Translates between the short keys that identify modulators and the names shown for them, using
 * one constant table searched from the top. Lookup by row hands out pointers into the table, while
 * lookup by text copies the result into the caller's buffer. A failed lookup gives an empty string
 * either way.
 */
#include "ModSourceTable.h"

#include <cstring>

namespace {

struct ModulatorName {
    const char* key;
    const char* display;
};

// Row order matters: "Filter Envelope" and "Amp Envelope" each appear once per layer, and a search
// by display name stops at the first, the Layer A row.
const ModulatorName kModulatorNames[] = {
    {"LFO1", "LFO1"},
    {"LFO2", "LFO2"},
    {"LFO3", "LFO3"},
    {"LFO4", "LFO4"},
    {"LFO5", "LFO5"},
    {"LFO6", "LFO6"},
    {"LFO7", "LFO7"},
    {"LFO8", "LFO8"},
    {"Alt", "Alternate"},
    {"AltU", "Alternate Unipolar"},
    {"3Step", "3-Step"},
    {"4Step", "4-Step"},
    {"Random", "Random 1"},
    {"Random2", "Random 2"},
    {"Random3", "Random 3"},
    {"Random4", "Random 4"},
    {"Random Unipolar", "Random Unipolar"},
    {"Constant", "Constant"},
    {"ConstantBi", "Constant Bipolar"},
    {"Velo", "Velocity"},
    {"Key", "Key Tracking"},
    {"ModEnv1", "Mod Envelope1"},
    {"ModEnv2", "Mod Envelope2"},
    {"ModEnv3", "Mod Envelope3"},
    {"ModEnv4", "Mod Envelope4"},
    {"SceneSel", "Vorl"},
    {"Bias1", "Bias 1"},
    {"Bias2", "Bias 2"},
    {"Bias3", "Bias 3"},
    {"Bias4", "Bias 4"},
    {"Bias5", "Bias 5"},
    {"Bias6", "Bias 6"},
    {"Bias7", "Bias 7"},
    {"Bias8", "Bias 8"},
    {"Wheel", "Wheel"},
    {"After", "Aftertouch"},
    {"Bender", "Pitch Bender"},
    {"Breath", "Breath Controller"},
    {"Foot", "Foot Controller"},
    {"Expres", "Expression"},
    {"Sustain", "Sustain"},
    {"Sost", "Sostenuto"},
    {"Soft", "Soft Pedal"},
    {"Legato", "Legato"},
    {"Hold2", "User CC"},
    {"Layer A FENV", "Filter Envelope"},
    {"Layer A AENV", "Amp Envelope"},
    {"Layer B FENV", "Filter Envelope"},
    {"Layer B AENV", "Amp Envelope"},
    {"Layer C FENV", "Filter Envelope"},
    {"Layer C AENV", "Amp Envelope"},
    {"Layer D FENV", "Filter Envelope"},
    {"Layer D AENV", "Amp Envelope"},
    {"DualSource", "Morphing Source"},
    {"", ""},
};

// Leaves out the empty closing row, so no search or row index reaches it.
constexpr int kRows = static_cast<int>(sizeof kModulatorNames / sizeof kModulatorNames[0]) - 1;

// strncpy adds no terminator when the name fills the space, hence the explicit one. It also pads
// with zeros, so text must really hold kModulatorNameSize bytes.
void copyName(char* text, const char* name) {
    std::strncpy(text, name, kModulatorNameSize - 1);
    text[kModulatorNameSize - 1] = '\0';
}

} // namespace

int modulatorNameCount() {
    return kRows;
}

const char* modulatorKeyAt(int row) {
    return row >= 0 && row < kRows ? kModulatorNames[row].key : "";
}

const char* modulatorDisplayNameAt(int row) {
    return row >= 0 && row < kRows ? kModulatorNames[row].display : "";
}

void modulatorDisplayName(const char* key, char* text) {
    for (int i = 0; i < kRows; ++i) {
        if (std::strcmp(kModulatorNames[i].key, key) == 0) {
            copyName(text, kModulatorNames[i].display);
            return;
        }
    }
    text[0] = '\0';
}

// text is emptied before the search, so displayName must not point into the same buffer.
void modulatorKeyOfDisplayName(int layerOffset, const char* displayName, char* text) {
    text[0] = '\0';
    for (int i = 0; i < kRows; ++i) {
        if (std::strcmp(kModulatorNames[i].display, displayName) != 0)
            continue;
        copyName(text, kModulatorNames[i].key);
        // Index 6 is the layer letter: "Filter Envelope" with offset 2 finds "Layer A FENV" and
        // returns "Layer C FENV". An offset outside 0..25 leaves the A.
        if (std::strncmp(text, "Layer A", 7) == 0 && layerOffset >= 0 && layerOffset < 26)
            text[6] = static_cast<char>('A' + layerOffset);
        return;
    }
}
