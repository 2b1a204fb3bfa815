/*
 * Holds the keys and display names of a part's engine parameters and sets up the parameter block
 * they belong to. Both texts live in two parallel lists, where an item's index is the parameter's
 * entry in the block. The first call of keys() or names() builds both lists from the tables, and
 * later calls return the same objects. The block's constructor does not touch them.
 */
#include "SynthEngineParamBlock.h"

#include "StringList.h"

#include <cstdio>

namespace {

// Item i of both lists describes the same entry, so they must be filled together.
struct Lists {
    StringList keys;
    StringList names;
};

// Entry, key and display name (the key when null).
const struct {
    int entry;
    const char* key;
    const char* name;
} kNamed[] = {
    {1, "qon", "Quad OnOff"},        {2, "qmode", "Quad Mode"},
    {3, "qfade", "Quad Fade"},       {4, "share", "ShPipe"},
    {21, "ppcp", "Part Pitch"},      {22, "ppvs", "Vel Sens"},
    {23, "poly", "Polyphony"},       {26, "gain", "Engine Gain"},
    {29, "pbcut", "Poly Limit"},     {30, "lLFOP", "LastLFOPoly"},
    {31, "lMEnvP", "LastModEnvPoly"}, {32, "pauxrl", "Aux FX RL"},
    {33, "irsendaux", "Send"},       {34, "bypass", "Bypass All Effects"},
    {35, "pbup", "Pitch Bend Up"},   {36, "pbdn", "Pitch Bend Down"},
    {37, "susmd", "Sustain Mode"},   {38, "repkill", "Repetition Kill"},
    {39, "dmplt", "Damper Limit"},   {41, "vcx", "Vel Curve X"},
    {42, "vcy", "Vel Curve Y"},      {43, "vcg", "Vel Curve Gain"},
    {44, "vcb", "Vel Curve Bias"},   {45, "useLeg", "Use Legato"},
    {46, "legInt", "Legato Interval"}, {47, "legm", "SoloOn/Off"},
    {48, "snrtrg", "SoloLegato"},    {49, "pleg", "Glide Legato"},
    {50, "mffrq", "MastrFilter"},    {51, "mfq", "MastRes"},
    {52, "mfmd", "MastrRes"},        {53, "tscl", "Time Scale"},
    {54, "dsia", "Dual Source Input A"}, {55, "dsib", "Dual Source Input B"},
    {56, "dsabxf", "Dual Source AB XFade"}, {63, "scnSel", "Vorl Angle"},
    {64, "scnMix", "Vorl Radius"},   {65, "scnDpth", "Vorl Depth"},
    {71, "scnMA", "SceneMgrAnimated"}, {72, "scnMC", "Dice"},
    {73, "vorlSt", "Vorl On/Off"},   {74, "vorlInAmnt", "Inertia Amount"},
    {75, "vorlInSt", "Inertia Status"}, {76, "vorlRec", "Record"},
    {78, "portV2", "GlideTime"},
};

// Rows whose key and name are one formatted text: first entry, count, format.
const struct {
    // A run covers first to first + count - 1, numbered from 0: {5, 8, "br%d"} fills entries 5 to
    // 12 with br0 to br7.
    int first;
    int count;
    const char* format;
} kNumbered[] = {
    {5, 8, "br%d"}, {13, 8, "b4%d"}, {66, 4, "SceneComponent%d"}, {79, 72, "Custom_%d"}, {152, 8, "CPSc_%d"},
};

Lists& lists()
{
    // Built on first use, once for the whole process, whichever thread asks.
    static Lists* made = [] {
        // Stays allocated until the process ends, so references handed out by keys() and names()
        // remain valid.
        auto* l = new Lists;
        SimpleString empty("");
        // Gives each entry an empty item first, so the rows below can be set in any order and an
        // entry that no table names, such as 0, stays empty.
        for (int i = 0; i < SynthEngineParamBlock::kParameterCount; ++i) {
            l->keys.add(empty, 1);
            l->names.add(empty, 1);
        }
        for (const auto& row : kNamed) {
            l->keys.setItem(row.entry, row.key);
            l->names.setItem(row.entry, row.name);
        }
        char text[32];
        for (const auto& row : kNumbered)
            for (int n = 0; n < row.count; ++n) {
                std::snprintf(text, sizeof text, row.format, n);
                l->keys.setItem(row.first + n, text);
                l->names.setItem(row.first + n, text);
            }
        // Entries 57 to 62 need their own loop: they count from 1, and key and name differ.
        for (int n = 1; n <= 6; ++n) {
            std::snprintf(text, sizeof text, "vis%d", n);
            l->keys.setItem(56 + n, text);
            std::snprintf(text, sizeof text, "Visualizer%d", n);
            l->names.setItem(56 + n, text);
        }
        return l;
    }();
    return *made;
}

} // namespace

SynthEngineParamBlock::SynthEngineParamBlock() : ParamBlock(kParameterCount)
{
    setName("SynthEngine");
    setBaseIndex(kFirstPartParameter);
}

// The list is shared by all blocks, so a change made through this reference shows in each of them.
StringList& SynthEngineParamBlock::keys() { return lists().keys; }

StringList& SynthEngineParamBlock::names() { return lists().names; }
