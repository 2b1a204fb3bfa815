/*
 * Supplies the organ's parameter keys, names and defaults and moves the values to or from XML. One
 * definition table serves all instances; defineNames fills it on its first call, and serialize
 * makes that call before it handles a parameter. The table's defaults agree with defaultValue, so
 * a patch that lacks an attribute and a block filled by defaultValues start from the same
 * settings.
 */
#include "OrganSettings.h"

#include "XmlDocument.h"

#include <cstdio>

namespace {

ParamDefinitionTable& organTable() {
    static ParamDefinitionTable table;
    return table;
}

} // namespace

OrganSettings::OrganSettings() : DefinedParamBlock(kParameterCount) {}

OrganSettings::~OrganSettings() = default;

ParamDefinitionTable* OrganSettings::definitionTable() {
    return &organTable();
}

// Indexes without a case of their own give 0, which covers the reserved 9 and 12 and anything
// outside 0..28.
float OrganSettings::defaultValue(int index) {
    if (index >= 0 && index <= 3)
        return 1.0f;
    if (index == kPedal1 || index == kPedal2)
        return 0.5f;
    if (index >= kFoldback && index <= kDamp)
        return 1.0f;
    return 0.0f;
}

void OrganSettings::defaultValues(float* out) {
    for (int i = 0; i < kParameterCount; ++i)
        out[i] = defaultValue(i);
}

void OrganSettings::defineNames() {
    ParamDefinitionTable& table = organTable();
    // The flag sits in the shared table, so one instance defines the names for the others too.
    if (table.defined)
        return;
    table.defined = 1;
    // A name query may already have padded the lists; start them afresh so
    // that they hold exactly one entry per parameter.
    table.ensureShortKeys()->clear();
    table.ensureDisplayNames()->clear();
    table.allocate(kParameterCount);
    char key[16], name[32];
    for (int i = 0; i < 9; ++i) {
        std::snprintf(key, sizeof key, "drw%d", i + 1);
        std::snprintf(name, sizeof name, "Drawbar %d", i + 1);
        table.define(i, key, name, kParamKindValue, defaultValue(i));
    }
    for (int p = 1; p <= 2; ++p) {
        std::snprintf(key, sizeof key, "ped%d", p);
        std::snprintf(name, sizeof name, "Pedal Drawbar %d", p);
        // p counts from 1 to match the key: ped1 lands on index 10 and ped2 on 11.
        table.define(kPedal1 + p - 1, key, name, kParamKindValue, 0.5f);
    }
    static const struct {
        int index;
        const char* key;
        const char* name;
    } rest[] = {{13, "SpOn", "Speaker On"},       {14, "VOn", "Vibrato On"},
                {15, "Vmode", "Vibrato Choice"},  {16, "Pon", "Percussion On"},
                {17, "Psoft", "Percussion Soft"}, {18, "Pfast", "Perc. Decay Fast"},
                {19, "Pharm", "Perc. Harm. Third"}, {20, "Spkr", "Leslie Mode"},
                {21, "Click", "Key Click"},       {22, "Hum", "Motor hum"},
                {23, "Age", "Age and wear"},      {24, "Xtalk", "Crosstalk"},
                {25, "Lowfold", "Foldback Lower"}, {26, "P9d", "Perc. Mutes Drawbar 9"},
                {27, "Pleg", "Perc. Legato"},     {28, "Pdim", "Perc. Damp"}};
    for (const auto& r : rest)
        table.define(r.index, r.key, r.name, kParamKindValue, defaultValue(r.index));
}

int OrganSettings::serialize(XmlElement& element, int base, int writing, ParamBlockEngine* engine) {
    defineNames();
    // The base is swapped in for the loop only and put back afterwards, so the caller's block
    // keeps its own place.
    const int savedBase = baseIndex;
    baseIndex = base;
    for (int i = 0; i < kParameterCount; ++i)
        serializeParameter(element, engine, i, writing); // 9 and 12 have no key: skipped
    baseIndex = savedBase;
    if (writing)
        element.endAttributes();
    return 1;
}

int OrganSettings::serializeBlock(XmlElement& element, ParamBlockEngine* engine, int mode) {
    return serialize(element, baseIndex, mode, engine);
}
