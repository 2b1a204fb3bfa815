/*
 * Names the places of the harmonics group, exchanges them with an element, and turns single
 * parameter values into the layer's HarmonicsSettings. All three rest on one layout: rows are five
 * places apart but hold four harmonics, so the fifth place of each row is a gap without a name.
 */
#include "HarmonicsParamBlock.h"

#include "ValueConversions.h"
#include "XmlDocument.h"

#include <cmath>
#include <initializer_list>

namespace {

// The nine value rows: key and display formats, and the read default.
const struct {
    const char* key;
    const char* name;
    float defaultValue;
} kRows[9] = {
    {"Act%d", "%dOn/Off", 0.0f}, {"lvl%d", "%dLevel", 0.75f}, {"pan%d", "%dPan", 0.5f},
    {"tun%d", "%dTune", 0.5f},   {"smi%d", "%dSemis", 0.0f}, {"shp%d", "%dShape", 0.0f},
    {"symm%d", "%dSymm", 0.0f},  {"syn%d", "%dSync", 0.0f},   {"wfm%d", "%dWave", 0.0f},
};
constexpr int kSemitoneRow = 4;
constexpr int kSemitoneDefaultStep = 12;
constexpr int kRowStride = 5;

const NamedPlace kNamed[] = {
    {HarmonicsParamBlock::kModePlace, "mod", "Mode"},
    {HarmonicsParamBlock::kMixPlace, "mix", "Mix"},
};

// The semitone row's default is a step converted to a parameter value, so the 0 in its table entry
// is not used.
float rowDefault(int row)
{
    return row == kSemitoneRow ? indexToParameterValue(kSemitoneDefaultStep) : kRows[row].defaultValue;
}

} // namespace

GroupNameLists& HarmonicsParamBlock::lists()
{
    static GroupNameLists* made = [] {
        auto* l = new GroupNameLists(kParameterCount, kNamed, 2);
        for (int row = 0; row < 9; ++row)
            l->setNumbered(kRowStride * row, 4, kRows[row].key, 1, kRows[row].name, 1);
        return l;
    }();
    return *made;
}

HarmonicsParamBlock::HarmonicsParamBlock() : GroupParamBlock(kParameterCount, &HarmonicsParamBlock::lists) {}

void HarmonicsParamBlock::exchangeXml(XmlElement& element, int firstIndex, int writing, ParamBlockEngine* engine)
{
    const StringList& keys = lists().keys;
    for (int n = 0; n < 4; ++n) {
        for (int row = 0; row < 9; ++row) {
            const int place = kRowStride * row + n;
            engine->serializeFloatParameter(element, keys.textAt(place), firstIndex + place, writing, nullptr, 1,
                                            rowDefault(row));
        }
    }
    for (int place : {kModePlace, kMixPlace})
        engine->serializeFloatParameter(element, keys.textAt(place), firstIndex + place, writing, nullptr, 1, 0.0f);
    if (writing)
        element.endAttributes();
}

int applyHarmonicsParameter(int place, HarmonicsSettings& h, float v, float* stored)
{
    // Turns away the gaps (4, 9, up to 44) and the mix at 46 before anything is written, so on -1
    // both the record and *stored are untouched.
    if (place < 0 || place > HarmonicsParamBlock::kModePlace || place % kRowStride == 4)
        return -1;
    const int n = place % kRowStride;
    float result = v;
    // Place 17 gives row 3 and n = 2, the third harmonic's tune. Place 45 gives row 9 and n = 0,
    // which is how the mode reaches the default case.
    switch (place / kRowStride) {
    case 0:
        h.active[n] = v > 0.01f ? 1 : 0;
        result = float(h.active[n]);
        break;
    case 1: h.level[n] = v; break;
    case 2: h.pan[n] = v; break;
    case 3:
        // The base is one semitone's ratio, so v = 0 gives about 0.944, 0.5 exactly 1 and 1 about
        // 1.059.
        h.tune[n] = std::pow(1.059463f, 2.0f * v - 1.0f);
        result = h.tune[n];
        break;
    case 4:
        // Step 24 means no transposition; step 12, the default when reading, is an octave down.
        h.semitones[n] = parameterValueToIndex(v) - 24;
        result = float(h.semitones[n]);
        break;
    case 5: h.shape[n] = v; break;
    case 6: h.symmetry[n] = v; break;
    case 7: h.sync[n] = v; break;
    case 8:
        h.wave[n] = parameterValueToIndex(v);
        result = float(h.wave[n]);
        break;
    default:  // place 45
        h.mode = parameterValueToIndex(v);
        result = float(h.mode);
        break;
    }
    // Set even when the value equals the old one; nothing here clears it.
    h.changed = 1;
    if (stored)
        *stored = result;
    return n;
}
