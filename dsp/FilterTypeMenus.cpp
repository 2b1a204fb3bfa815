/*
 * Translates between menu positions and kernel type numbers through one table. The envelope
 * filter's lookups first convert their entry to a full-menu entry, or to -1 when it is outside
 * their menu, and rely on the full-menu lookups to turn -1 into type 0 and the empty name.
 */
#include "FilterTypeMenus.h"

namespace {

struct FilterMenuEntry {
    const char* name;
    int type;
};

// A row's position is its menu entry number, so inserting or moving rows renumbers entries and can
// shift the skipped block.
const FilterMenuEntry kFilterMenu[kFilterMenuSize] = {
    {"Off", 0},
    {"LPF Gentle 6db", 9},
    {"LPF Crisp 12db", 23},
    {"LPF Warm 12db", 14},
    {"LPF Juicy 12db", 26},
    {"LPF Power 12db", 31},
    {"LPF Warm 24db", 15},
    {"LPF Smooth 24db", 16},
    {"LPF Colorful 24db", 2},
    {"LPF Edge 24db", 17},
    {"LPF Juicy 24db", 24},
    {"LPF Power 24db", 25},
    {"LPF Murrik 1", 10},
    {"LPF Murrik 2", 11},
    {"LPF Murrik 3", 12},
    {"HPF Murrik", 13},
    {"HPF Crisp", 7},
    {"HPF Juicy 12db", 27},
    {"HPF Power 12db", 32},
    {"HPF Juicy 24db", 28},
    {"HPF Power 24db", 33},
    {"Bandpass", 3},
    {"Bandpass Juicy 12db", 29},
    {"Bandpass Power 12db", 34},
    {"Bandpass Juicy 24db", 30},
    {"Bandpass Power 24db", 35},
    {"Notch", 4},
    {"Allpass", 22},
    {"Metal Pipe-", 20},
    {"Metal Pipe+", 21},
    {"Formant", 19},
    {"Resonator-", 36},
    {"Resonator+", 37},
    {"State Variable Filter 12db", 38},
    {"State Variable Filter 24db", 39},
};

// The envelope filter's menu skips the full menu's entries 12 to 15.
constexpr int kFirstSkipped = 12;
constexpr int kSkipped = kFilterMenuSize - kEnvelopeFilterMenuSize;

// Entry 11 stays 11, while entry 12 becomes 16, the first row after the skipped four.
int envelopeToFullEntry(int entry) {
    if (entry < 0 || entry >= kEnvelopeFilterMenuSize)
        return -1;
    return entry < kFirstSkipped ? entry : entry + kSkipped;
}

} // namespace

int filterMenuType(int entry) {
    return entry >= 0 && entry < kFilterMenuSize ? kFilterMenu[entry].type : 0;
}

// No type appears twice in the table, so this exactly inverts filterMenuType for valid entries.
int filterMenuEntryOfType(int type) {
    for (int entry = 0; entry < kFilterMenuSize; ++entry)
        if (kFilterMenu[entry].type == type)
            return entry;
    return -1;
}

// Checks only the range: type 5 passes although no menu entry has it.
int filterTypeNumber(int type) {
    return type >= 0 && type <= kFilterTypeCount ? type : 0;
}

const char* filterMenuName(int entry) {
    return entry >= 0 && entry < kFilterMenuSize ? kFilterMenu[entry].name : "";
}

int envelopeFilterMenuType(int entry) {
    return filterMenuType(envelopeToFullEntry(entry));
}

const char* envelopeFilterMenuName(int entry) {
    return filterMenuName(envelopeToFullEntry(entry));
}
