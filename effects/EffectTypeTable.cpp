/*
 * Answers what an effect type is called, how many parameters it has, what kind and default each
 * one takes and which texts its choices show, and creates units of a type. The facts sit in
 * constant tables keyed by type number and parameter index. Most getters fill an EffectTypeAnswer
 * through queryType, which first resets the answer and then looks into the tables; findTypeByName
 * reads the rows directly. Units and the impulse folder come from functions registered at run time
 * and held in atomics. Until registerUnit has run for a type, createUnit gives null for it, and
 * model menus other than that of type 46 need registerImpulseFolder first.
 */
#include "EffectsRack.h"

#include "FileOperations.h"
#include "NoteNames.h"
#include "WellKnownFolders.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// One type's facts; its position in kRows is the type number used by the other tables and by the
// registered constructors. Inserting a row in the middle would therefore shift every later type
// away from its choice lists, menus and constructor.
struct EffectTypeRow {
    // findTypeByName matches on this text, so renaming a row also changes which names that lookup
    // recognises.
    const char* name;
    // Indices from this count up are treated as outside the row, although both arrays have room
    // for 15 places. Shorter initialisers leave the unused places at zero, and queryType must not
    // hand those zeros out as real values.
    int count;
    // In kRows the places of kind 1 are the ones with value texts, listed in kChoiceLists or made
    // by ruleValueText. Kind 4 occurs just in types 46 and 52 to 59, the ones modelMenu handles.
    // Changing a kind to or from these means changing the matching table too.
    signed char kinds[15];
    int keepsFirstParameter;  // query 9
    // Unlisted places hold 0.0, but a query past the count answers 0.5 without reading them.
    float defaults[15];
};

// name, parameter count, control kinds, query 9, defaults.
const EffectTypeRow kRows[kEffectTypeCount] = {
    {"No Effect", 0, {}, 1, {}},  // 0
    {"Tube Limiter", 6, {2, 0, 0, 1, 0, 0}, 0, {1.0f, 0.504f, 0.168f, 0.0f, 0.85f, 0.19f}},  // 1
    {"Vovi Zevazud", 9, {0, 0, 0, 0, 0, 0, 3, 2, 1}, 0, {0.41f, 0.56f, 0.5144f, 0.79f, 0.1547f, 0.223f, 0.0f, 1.0f, 0.0f}},  // 2
    {"Modern Compressor", 7, {0, 0, 0, 1, 0, 0, 2}, 0, {0.614f, 0.64f, 0.253f, 0.02f, 0.379f, 0.28f, 0.0f}},  // 3
    {"Vintage Compressor", 7, {0, 0, 0, 1, 0, 0, 2}, 0, {0.574f, 1.0f, 0.198f, 0.0f, 0.99f, 0.11f, 0.0f}},  // 4
    {"Gate Expander", 5, {0, 0, 0, 0, 0}, 0, {0.64f, 0.0488f, 0.1f, 0.1149f, 0.0f}},  // 5
    {"Imager", 8, {0, 0, 2, 1, 0, 0, 2, 0}, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 6
    {"Vintage 2-Band EQ", 8, {0, 1, 0, 0, 0, 1, 0, 0}, 0, {0.0f, 0.02f, 0.0f, 0.0f, 0.5f, 0.12f, 0.0f, 0.445f}},  // 7
    {"Vintage 3-Band EQ", 7, {1, 0, 1, 0, 1, 0, 0}, 0, {0.04f, 0.5f, 0.04f, 0.5f, 0.12f, 0.5f, 0.5f}},  // 8
    {"Graphic 7-Band EQ", 9, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 9
    {"Graphic 12-Band EQ", 14, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 10
    {"Parametric 2-Band EQ", 7, {0, 0, 0, 0, 0, 0, 0}, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 11
    {"Parametric 3-Band EQ", 8, {0, 0, 0, 0, 0, 0, 0, 0}, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 12
    {"Wah-Wah", 13, {0, 0, 2, 0, 0, 2, 3, 0, 0, 0, 2, 1, 0}, 0, {0.46f, 0.94f, 1.0f, 0.235f, 0.5f, 0.0f, 0.0f, 0.248f, 0.241f, 0.08f, 0.0f, 0.0f, 0.4f}},  // 13
    {"Power Filter", 13, {0, 0, 0, 1, 0, 0, 3, 0, 0, 2, 0, 0, 2}, 0, {1.0f, 0.27f, 0.5f, 0.0f, 0.18f, 0.505f, 0.0f, 0.34f, 0.0f, 1.0f, 0.43f, 0.0f, 1.0f}},  // 14
    {"Formant Filter", 14, {0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 2, 0, 0, 2}, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 15
    {"Valve Radio", 12, {0, 0, 0, 0, 0, 3, 3, 3, 0, 0, 0, 0}, 1, {1.0f, 0.355f, 0.235f, 0.555f, 0.31f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.135f, 0.515f}},  // 16
    {"Rerar Ivovozuzer", 8, {0, 0, 0, 0, 1, 0, 0, 0}, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 17
    {"Dedov Adi", 12, {2, 1, 2, 1, 2, 0, 0, 2, 0, 0, 0, 0}, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 18
    {"Zivoz Uvuriv", 13, {0, 0, 0, 0, 1, 2, 3, 3, 0, 2, 0, 0, 0}, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 19
    {"Retro-Phaser", 13, {0, 0, 0, 2, 1, 0, 0, 2, 2, 0, 1, 0, 0}, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 20
    {"RER-Idaraz", 15, {0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, {1.0f, 0.245f, 0.0f, 0.945f, 0.26f, 1.0f, 1.0f, 0.7f, 0.0f, 0.0f, 0.05f, 0.305f, 0.47f, 0.04f, 0.83f}},  // 21
    {"EZ-Phaser", 8, {0, 0, 0, 2, 1, 0, 0, 0}, 1, {1.0f, 0.32f, 1.0f, 1.0f, 0.0f, 0.52f, 0.735f, 0.935f}},  // 22
    {"Retro-Flanger", 12, {0, 0, 0, 2, 0, 0, 2, 0, 2, 0, 1, 0}, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 23
    {"Flanger", 8, {0, 0, 0, 2, 0, 0, 2, 0}, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 24
    {"Chorus Echo", 14, {0, 0, 0, 0, 0, 1, 2, 3, 2, 0, 1, 0, 0, 3}, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 25
    {"RIZ Izave", 12, {0, 0, 0, 0, 1, 0, 0, 0, 2, 1, 0, 1}, 1, {0.27f, 1.0f, 0.5f, 1.0f, 0.2f, 0.29f, 0.0f, 0.335f, 0.0f, 0.02f, 0.0f, 0.0f}},  // 26
    {"RIZ Izave X2", 15, {0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 2, 1, 0, 1, 0}, 1, {0.233f, 0.815f, 0.04f, 0.0f, 1.0f, 0.22f, 1.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.02f, 0.0f, 0.0f, 0.86f}},  // 27
    {"RIZ Izave X3", 15, {0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 2, 1, 0, 1, 0}, 1, {0.266f, 0.52f, 0.18f, 0.445f, 0.02f, 0.785f, 0.22f, 0.28f, 0.2f, 0.53f, 0.0f, 0.02f, 0.0f, 0.0f, 0.98f}},  // 28
    {"Retroplex", 12, {0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 2, 0}, 1, {0.2f, 0.725f, 0.79f, 0.04f, 1.0f, 0.1f, 0.06f, 1.0f, 0.065f, 0.0f, 0.0f, 0.5f}},  // 29
    {"Radio Delay", 12, {0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 0, 0}, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 30
    {"Spring Verb", 13, {0, 0, 0, 0, 3, 3, 3, 3, 2, 0, 0, 1, 0}, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 31
    {"ZED-Urid", 15, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 32
    {"EZ-Verb", 6, {0, 0, 0, 0, 0, 0}, 1, {0.2f, 0.525f, 0.245f, 0.295f, 0.245f, 1.0f}},  // 33
    {"Varavavi Raderov", 4, {0, 0, 0, 1}, 0, {0.5f, 0.5f, 0.5f, 0.5f}},  // 34
    {"Foxxy Fuzz", 4, {0, 0, 0, 2}, 0, {0.5f, 0.5f, 0.5f, 0.5f}},  // 35
    {"Metalzone Distortion", 5, {0, 0, 0, 0, 0}, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 36
    {"Solina Ensemble", 4, {0, 0, 0, 2}, 1, {0.5f, 0.5f, 0.5f, 0.5f}},  // 37
    {"Analog Chorus", 7, {0, 0, 0, 2, 1, 8, 2}, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 38
    {"Stomp Comp", 4, {0, 0, 0, 0}, 0, {0.5f, 0.5f, 0.5f, 0.5f}},  // 39
    {"Precision Compressor", 5, {0, 0, 0, 0, 0}, 0, {0.5f, 0.5f, 0.5f, 0.5f, 1.0f}},  // 40
    {"Studio EQ", 8, {0, 0, 0, 1, 0, 0, 0, 1}, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 41
    {"Analog Flanger", 7, {0, 0, 0, 2, 0, 0, 2}, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 42
    {"Analog Vibrato", 6, {0, 0, 2, 1, 2, 0}, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 43
    {"Analog Phaser", 7, {0, 0, 0, 2, 1, 8, 2}, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 44
    {"Crying Wah", 7, {0, 0, 0, 0, 0, 0, 0}, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.75f}},  // 45
    {"Varozoz Ivoz", 15, {0, 0, 4, 8, 0, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0}, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 46
    {"San-Z-Amp", 7, {0, 0, 0, 1, 1, 1, 0}, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.75f}},  // 47
    {"Vintage Tremolo", 6, {0, 0, 0, 1, 0, 2}, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.5f}},  // 48
    {"Zuzo Redurozara", 15, {0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0}, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f}},  // 49
    {"Envelope Filter", 15, {0, 0, 0, 2, 1, 8, 0, 0, 0, 0, 2, 0, 0, 0, 0}, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 50
    {"Zuzad Ezadavu", 14, {0, 0, 0, 1, 0, 0, 3, 3, 0, 0, 1, 0, 0, 1}, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 51
    {"Rorezidevu Reveziv", 8, {0, 0, 1, 0, 2, 4, 8, 0}, 1, {0.5f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f}},  // 52
    {"Quessaly", 15, {0, 0, 4, 8, 0, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0}, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 53
    {"Brit-Vox", 13, {0, 0, 0, 0, 0, 0, 8, 2, 0, 2, 2, 4, 8}, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.75f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 54
    {"Rock Stack", 13, {0, 0, 0, 0, 0, 0, 3, 2, 0, 2, 4, 8, 8}, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.75f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 55
    {"Bassman", 12, {0, 0, 0, 0, 0, 0, 3, 2, 0, 2, 4, 8}, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.75f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 56
    {"Classic Twin", 13, {0, 0, 0, 0, 0, 0, 8, 2, 0, 2, 2, 4, 8}, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.75f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 57
    {"Hiwattage", 12, {0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 4, 8}, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.75f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 58
    {"Boutique", 13, {2, 2, 0, 0, 1, 0, 8, 0, 0, 0, 0, 4, 8}, 0, {0.5f, 0.5f, 0.75f, 0.5f, 0.5f, 0.75f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},  // 59
};

// The lists from here on end with a null pointer because listedValueText finds the end by it;
// without it the search would run off the array. An entry's position is its value index, so
// inserting a text renumbers the ones behind it.
const char* const kPeakRms[] = {"PEAK", "RMS", nullptr};
const char* const kImagerModes[] = {"NORM", "INV", "INV-L", "INV-R", nullptr};
// Shared by type 7 parameter 1 and type 8 parameter 0, so an edit here shows in both.
const char* const kLowFrequencies[] = {"20", "30", "50", "60", "75", "100", "200", nullptr};
const char* const kHighFrequencies[] = {"2000", "3000", "4000", "5000", "8000",
                                        "10000", "12000", "14000", "16000", "18000", nullptr};
const char* const kMidFrequencies[] = {"300", "500", "800", "1200", "1600", nullptr};
const char* const kLfoAuto[] = {"LFO", "AUTO", nullptr};
const char* const kFilterModes[] = {"LP 24", "BP 24", "HP 24", "LP/LP", "BP/BP", "HP/HP", "LP/BP", "LP/HP", "BP/HP", nullptr};
// 22 texts, value indices 0 ("Warm") to 21 ("Valve").
const char* const kShapes[] = {"Warm",  "Heat",  "BURN",   "Fuzzy", "Scorch", "Loud",  "Glow",    "Roast",
                               "Toast", "2 Bits", "Torch", "Bake",  "Ignite", "Gater", "Psycho",  "Cook",
                               "Blaze", "Smoke", "MELT",   "TopKill", "Tube", "Valve", nullptr};
const char* const kAmpModels[] = {"USA", "Plexi", "British", "Chief", "Rectify", "Twin", nullptr};
const char* const kCabinets[] = {"OFF", "1x12", "2x12", "4x12", nullptr};
const char* const kLfoShapes[] = {"Sine", "Random", "Linear", nullptr};
const char* const kPhaserStages[] = {"4", "6", "8", "12", nullptr};
const char* const kDryWet[] = {"Dry/Wet", "Wet", nullptr};
const char* const kFourEight[] = {"Four", "Eight", nullptr};
const char* const kChorusEchoModes[] = {"Chorus1", "Chorus2", "Echo", "BPM", nullptr};
// Straight values take indices 0 to 7, dotted ones 8 to 12 and triplets 13 to 17. Types 26, 27 and
// 28 use this list for six parameters in all.
const char* const kNoteValues[] = {"1/1",     "1/2",     "1/4",      "1/8",      "1/16",     "1/32",
                                   "1/64",    "1/96",    "1/1 dot",  "1/2 dot",  "1/4 dot",  "1/8 dot",
                                   "1/16 dot", "1/1 T",  "1/2 T",    "1/4 T",    "1/8 T",    "1/16 T", nullptr};
const char* const kEvenOdd[] = {"Even", "Odd", nullptr};
// Same two choices as kPrePostUpper in another spelling; type 31 shows the upper-case pair, while
// types 26, 27, 28 and 51 show this one.
const char* const kPrePostMixed[] = {"Pre", "Post", nullptr};
const char* const kEchoModes[] = {"ECHO 1", "ECHO 2", "DELAY 1", "DELAY 2", nullptr};
// Numbered differently from kNoteValues, because the multiples "16x" to "2x" come first: "1/4" is
// index 10 here but index 2 there. The two lists can't stand in for each other.
const char* const kDelayNotes[] = {"16x",    "8x",    "7x",      "6x",      "5x",      "4x",      "3x",    "2x",
                                   "1/1",    "1/2",   "1/4",     "1/8",     "1/16",    "1/32",    "1/64",  "1/2 dot",
                                   "1/4 dot", "1/8 dot", "1/16 dot", "1/2 T", "1/4 T",  "1/8 T",   "1/16 T", nullptr};
const char* const kPrePostUpper[] = {"PRE", "POST", nullptr};
// kDrivePedals names the same pedals in the same order, but with "OFF" in front, so index 7 here
// ("Pro Co RAT") is index 8 there ("RAT").
const char* const kPedals[] = {"Boss BD-2 Blues Driver", "Ibanez Tube Screamer", "Boss SD-1 Overdrive",
                               "DOD 250 Overdrive",      "Arbiter Fuzz Face",    "Sola Tone Bender",
                               "MXR Distortion +",       "Pro Co RAT",           "Big Muff Pi",
                               "Boss DS-1 Distortion",   "DOD FX69 Grunge",      nullptr};
const char* const kChorusPedals[] = {"Boss CE-2 Chorus", "Boss CE-5 Chorus Ens ", "TC Electronic Chorus", nullptr};
const char* const kLowBand[] = {"Lo Shelf", "Peaking", "HPF", nullptr};
const char* const kHighBand[] = {"Hi Shelf", "Peaking", "LPF", nullptr};
const char* const kVibratoModels[] = {"JC-120", "Univibe", nullptr};
const char* const kPhaserModels[] = {"Chorus+Phase Shifter", "Oberheim Phasor", "MXR Phase 90", nullptr};
const char* const kMicPositions[] = {"Off axis", "Center", "Classic", nullptr};
const char* const kAmpVoicings[] = {"Hot wired", "Hi Gain", "Clean", nullptr};
const char* const kSpeakers[] = {"California", "British", "Tweed", nullptr};
const char* const kTremoloShapes[] = {"Opto", "Sine", "Triangle", nullptr};
// 31 texts, indices 0 to 30: "Off", then low-pass at 1 to 11, high-pass at 12 to 16, band-pass at
// 17 to 21 and the remaining shapes behind them.
const char* const kFilterNames[] = {"Off",
                                    "LPF Gentle 6db",
                                    "LPF Crisp 12db",
                                    "LPF Warm 12db",
                                    "LPF Juicy 12db",
                                    "LPF Power 12db",
                                    "LPF Warm 24db",
                                    "LPF Smooth 24db",
                                    "LPF Colorful 24db",
                                    "LPF Edge 24db",
                                    "LPF Juicy 24db",
                                    "LPF Power 24db",
                                    "HPF Crisp",
                                    "HPF Juicy 12db",
                                    "HPF Power 12db",
                                    "HPF Juicy 24db",
                                    "HPF Power 24db",
                                    "Bandpass",
                                    "Bandpass Juicy 12db",
                                    "Bandpass Power 12db",
                                    "Bandpass Juicy 24db",
                                    "Bandpass Power 24db",
                                    "Notch",
                                    "Allpass",
                                    "Metal Pipe-",
                                    "Metal Pipe+",
                                    "Formant",
                                    "Resonator-",
                                    "Resonator+",
                                    "State Variable Filter 12db",
                                    "State Variable Filter 24db",
                                    nullptr};
const char* const kOffOneToFour[] = {"Off", "1", "2", "3", "4", nullptr};
const char* const kFilterTypes[] = {"Off", "LP", "BP", "HP", nullptr};
const char* const kDrivePedals[] = {"OFF", "BLUES", "TUBE", "SD-1", "DOD", "FUZZ",
                                    "SOLA", "MXR",  "RAT",  "MUFF", "DS-1", "FX69", nullptr};
const char* const kBoutiqueVoicings[] = {"JAZZ", "BRITE", "MID", nullptr};

// Ties one parameter of one type to its null-ended text list; several parameters may point at the
// same list.
struct ChoiceList {
    int type;
    int parameter;
    const char* const* texts;
};

// listedValueText stops at the first entry whose type and parameter fit, so a second entry for the
// same pair would never be reached. Parameters whose texts ruleValueText makes have no entry here,
// since that function is asked first and would hide it.
const ChoiceList kChoiceLists[] = {
    {1, 3, kPeakRms},          {3, 3, kPeakRms},         {4, 3, kPeakRms},          {2, 8, kPeakRms},
    {6, 3, kImagerModes},      {7, 1, kLowFrequencies},  {7, 5, kHighFrequencies},  {8, 0, kLowFrequencies},
    {8, 2, kMidFrequencies},   {8, 4, kHighFrequencies}, {13, 11, kLfoAuto},        {14, 3, kFilterModes},
    {17, 4, kShapes},          {18, 1, kAmpModels},      {18, 3, kCabinets},        {19, 4, kLfoShapes},
    {20, 4, kPhaserStages},    {20, 10, kDryWet},        {22, 4, kFourEight},       {23, 10, kDryWet},
    {25, 5, kChorusEchoModes}, {25, 10, kDryWet},        {26, 4, kNoteValues},      {26, 9, kEvenOdd},
    {26, 11, kPrePostMixed},   {27, 2, kNoteValues},     {27, 5, kNoteValues},      {27, 11, kEvenOdd},
    {27, 13, kPrePostMixed},   {28, 2, kNoteValues},     {28, 4, kNoteValues},      {28, 6, kNoteValues},
    {28, 11, kEvenOdd},        {28, 13, kPrePostMixed},  {29, 3, kEchoModes},       {30, 4, kDelayNotes},
    {30, 6, kDelayNotes},      {31, 11, kPrePostUpper},  {34, 3, kPedals},          {38, 4, kChorusPedals},
    {41, 3, kLowBand},         {41, 7, kHighBand},       {43, 3, kVibratoModels},   {44, 4, kPhaserModels},
    {47, 3, kMicPositions},    {47, 4, kAmpVoicings},    {47, 5, kSpeakers},        {48, 3, kTremoloShapes},
    {50, 4, kFilterNames},     {51, 3, kOffOneToFour},   {51, 10, kFilterTypes},    {51, 13, kPrePostMixed},
    {52, 2, kDrivePedals},     {59, 4, kBoutiqueVoicings},
};

// The model menus: the unit's folder inside the impulse folder.
struct ModelMenu {
    // Matched against the type number, so the entries may stand in any order.
    int type;
    // Appended to the impulse folder as it stands. It is a separate copy of the type's name in
    // kRows, so renaming a row leaves the folder looked up on disk unchanged.
    const char* folder;
    // When set, the menu gets "Bypass" as its first entry; type 52 is the one that goes without.
    bool bypassEntry;
};

// Type 46 has a menu too but no entry here, because modelMenu takes its folder from
// developmentImpulseFolder.
const ModelMenu kModelMenus[] = {
    {52, "Rorezidevu Reveziv", false}, {53, "Quessaly", true},     {54, "Brit-Vox", true},
    {55, "Rock Stack", true},          {56, "Bassman", true},      {57, "Classic Twin", true},
    {58, "Hiwattage", true},           {59, "Boutique", true},
};

// Places past a type's parameter count that still answer a kind: the room a
// menu spreads over when it is drawn wider than one control.
struct ExtraKind {
    // The type the extra place belongs to; its index must be at or past that type's count, since a
    // place inside the row is answered from kRows and never gets here.
    int type;
    int index;
    int kind;
};

// Type 34 has four parameters, 0 to 3, so index 4 is the first place past its row. Asking for its
// kind gives 8, while index 5 gives 0.
const ExtraKind kExtraKinds[] = {
    {34, 4, 8},  // the pedal model menu is drawn at double width
};

// Reached from queryType for any index outside the row, negative ones included; whatever has no
// entry in kExtraKinds gets kind 0.
int kindPastCount(int type, int index)
{
    for (const ExtraKind& extra : kExtraKinds)
        if (extra.type == type && extra.index == index)
            return extra.kind;
    return 0;
}

// Indexed by type number. Static storage starts these out null, which createUnit reads as no unit
// available. Being atomic, a slot can be registered on one thread while another creates a unit.
std::atomic<EffectUnitConstructor> unitConstructors[kEffectTypeCount];
// Supplies the folder that holds the model folders. While it is null, modelMenu gives no menu for
// types 52 to 59.
std::atomic<ImpulseFolderFunction> impulseFolderFunction{nullptr};

// Type 0, "No Effect", is left out on purpose: it has a row but no unit, no constructor slot in
// use and no texts.
bool isTableType(int type) { return type >= 1 && type < kEffectTypeCount; }

// Sends any number outside 1 to the last type to row 0, so the array is never indexed out of
// bounds.
const EffectTypeRow& rowOf(int type) { return kRows[isTableType(type) ? type : 0]; }

// Choice texts written by rule rather than listed.
bool ruleValueText(int type, int index, int valueIndex, SimpleString& text)
{
    // Returns true even when the value index is out of range: the parameter is settled here, its
    // text stays empty and the lists are not searched. Only a pair with no rule returns false.
    if (type == 21 && index == 4) {
        // Twenty values: index 0 reads "3" and index 19 reads "22". The number is appended, which
        // gives the whole text because queryType has emptied it beforehand.
        if (valueIndex >= 0 && valueIndex < 20)
            text.appendFormat("%d", 3 + valueIndex);
        return true;
    }
    if (type == 29 && index == 6) {
        // Forty-one values, the upper bound included: index 0 reads "1960" and index 40 reads
        // "2000".
        if (valueIndex >= 0 && valueIndex <= 40)
            text.appendFormat("%d", 1960 + valueIndex);
        return true;
    }
    if (type == 49 && index == 5) {
        // Sixty-one notes, numbers 24 to 84, which span five octaves with both ends included.
        if (valueIndex >= 0 && valueIndex <= 60)
            noteName(24 + valueIndex, &text, 4, 1, 1);
        return true;
    }
    return false;
}

// Expects the text to be empty already. A parameter without a list, or a value index that is
// negative or past the list's end, leaves it that way.
void listedValueText(int type, int index, int valueIndex, SimpleString& text)
{
    for (const ChoiceList& list : kChoiceLists) {
        if (list.type != type || list.parameter != index)
            continue;
        // Walks to the value index instead of jumping there, because the list's length is known
        // only from its closing null. Index 1 of kPeakRms gives "RMS"; index 2 meets the null and
        // assigns nothing.
        for (int i = 0; list.texts[i]; ++i)
            if (i == valueIndex) {
                text.assign(list.texts[i]);
                return;
            }
        return;
    }
}

// Builds the menu of "wav" files for a type's model folder. It may return without touching the
// text, and queryType doesn't clear the text for this query, so a caller then still holds what it
// passed in.
void modelMenu(int type, SimpleString& text)
{
    SimpleString folder;
    const char* firstEntry = "Bypass";
    // This type needs no registered function; its folder is worked out locally, and it keeps
    // "Bypass" as first entry.
    if (type == 46) {
        EffectsRack::developmentImpulseFolder(folder);
    } else {
        const ModelMenu* menu = nullptr;
        for (const ModelMenu& m : kModelMenus)
            if (m.type == type)
                menu = &m;
        // Loaded once into a local so that the null test and the call below use the same pointer,
        // even if another thread registers a different function in between.
        const ImpulseFolderFunction impulseFolder = impulseFolderFunction.load();
        // Covers types without a model menu, type 0 among them, as well as a folder function that
        // has not been registered yet.
        if (!menu || !impulseFolder)
            return;
        impulseFolder(folder);
        // The emptiness test must come first, since length() - 1 has no valid character to point
        // at in an empty text. A folder "/a/b" becomes "/a/b/Quessaly" for type 53, and "/a/b/"
        // gives the same path without a doubled slash.
        if (folder.isEmpty() || folder.text()[folder.length() - 1] != '/')
            folder.append("/");
        folder.append(menu->folder);
        // A null first entry is passed on in place of "Bypass".
        if (!menu->bypassEntry)
            firstEntry = nullptr;
    }
    folderMenuXml(folder.text(), "wav", text, firstEntry, 0, nullptr);
}

} // namespace

// Puts together the folder used for the model menu of type 46. The result has no closing slash.
void EffectsRack::developmentImpulseFolder(SimpleString& folder)
{
    applicationSupportPath(folder, "Quillmont", 1);
    folder.append("/MORVA");
    // Done before the last part is appended, so a link at this level is followed first and the
    // rest of the path is laid out below its target.
    resolveSymbolicLink(folder);
    folder.append("/Halvora/Impulses SOUND DEV ONLY");
}

// The single place the type getters go through. Each call resets the answer and then fills just
// the field its query concerns, so a caller should read only that field. An unknown query leaves
// the reset values.
void EffectsRack::queryType(int query, int type, int index, int valueIndex, EffectTypeAnswer& answer)
{
    // These resets double as the results for queries that find nothing, and they keep an answer
    // reused by a caller from carrying over an earlier result.
    answer.kind = 0;
    answer.count = 0;
    answer.flag = 0;
    answer.defaultValue = 0.5f;
    for (int& p : answer.pictures)
        p = 0;
    // Emptied here because the text rules append and the list search may assign nothing. The model
    // menu query is exempt: its text reaches modelMenu just as the caller passed it.
    if (answer.text && query != kQueryModelMenu)
        answer.text->assign("");
    // Negative and too large types become "No Effect" before anything is looked up, so they report
    // its name, no parameters and a keep-first flag of 1.
    if (!isTableType(type))
        type = 0;
    const EffectTypeRow& row = rowOf(type);
    // Guards both arrays of the row. For type 0 it is false for any index, as the count is 0.
    const bool inRow = index >= 0 && index < row.count;

    switch (query) {
    case kQueryKind:
        answer.kind = inRow ? row.kinds[index] : kindPastCount(type, index);
        break;
    case kQueryCount:
        answer.count = row.count;
        break;
    case kQueryName:
        if (answer.text)
            answer.text->assign(row.name);
        break;
    case kQueryDefault:
        // For type 45, index 6 gives 0.75 from the row, while index 7 lies past its seven
        // parameters and gives 0.5.
        answer.defaultValue = inRow ? row.defaults[index] : 0.5f;
        break;
    case kQueryValueText:
        // The rule is tried first, and the lists are searched only when it doesn't claim the
        // parameter. Type 0 has neither, so it is skipped outright.
        if (answer.text && type != 0 && !ruleValueText(type, index, valueIndex, *answer.text))
            listedValueText(type, index, valueIndex, *answer.text);
        break;
    case kQueryModelMenu:
        if (answer.text)
            modelMenu(type, *answer.text);
        break;
    case kQueryPictures: {
        // The same six values whatever the type and index.
        const int pictures[6] = {-1, -1, 0, -1, 0, -1};
        std::memcpy(answer.pictures, pictures, sizeof pictures);
        break;
    }
    // Both leave the reset answer as it is, so needsRecreate reports 0 for each type.
    case kQueryMarks:
    case kQueryRecreate:
        break;
    case kQueryKeepFirst:
        answer.flag = row.keepsFirstParameter;
        break;
    default:
        break;
    }
}

// Also answers for the extra places in kExtraKinds, so a nonzero kind doesn't prove that the index
// is below getParameterCount.
int EffectsRack::getParameterKind(int type, int index)
{
    EffectTypeAnswer answer;
    queryType(kQueryKind, type, index, 0, answer);
    return answer.kind;
}

int EffectsRack::getParameterCount(int type)
{
    EffectTypeAnswer answer;
    queryType(kQueryCount, type, 0, 0, answer);
    return answer.count;
}

// Replaces the caller's text; a type outside the table gives "No Effect" rather than an empty
// name.
void EffectsRack::getTypeName(int type, SimpleString& name)
{
    EffectTypeAnswer answer;
    answer.text = &name;
    queryType(kQueryName, type, 0, 0, answer);
}

float EffectsRack::getDefaultValue(int type, int index)
{
    EffectTypeAnswer answer;
    queryType(kQueryDefault, type, index, 0, answer);
    return answer.defaultValue;
}

// The text comes back empty when the parameter has no choice texts or the value index is out of
// range, so a caller can tell that there is nothing to show.
void EffectsRack::getValueText(int type, int index, int valueIndex, SimpleString& text)
{
    EffectTypeAnswer answer;
    answer.text = &text;
    queryType(kQueryValueText, type, index, valueIndex, answer);
}

// Unlike getValueText, this doesn't empty the text first. Pass an empty one if no menu has to be
// told apart from a menu.
void EffectsRack::getModelMenu(int type, SimpleString& text)
{
    EffectTypeAnswer answer;
    answer.text = &text;
    queryType(kQueryModelMenu, type, 0, 0, answer);
}

void EffectsRack::getControlPictures(int type, int pictures[6])
{
    EffectTypeAnswer answer;
    queryType(kQueryPictures, type, 0, 0, answer);
    std::memcpy(pictures, answer.pictures, sizeof answer.pictures);
}

void EffectsRack::getParameterMarks(int type, int index)
{
    EffectTypeAnswer answer;
    queryType(kQueryMarks, type, index, 0, answer);
}

int EffectsRack::needsRecreate(int type)
{
    EffectTypeAnswer answer;
    queryType(kQueryRecreate, type, 0, 0, answer);
    return answer.flag;
}

// Nonzero for the types whose P0 a load may keep, the ones the preset readers' keep argument is
// about. Row 0 has it set as well, so unknown types answer 1.
int EffectsRack::keepsFirstParameterOnLoad(int type)
{
    EffectTypeAnswer answer;
    queryType(kQueryKeepFirst, type, 0, 0, answer);
    return answer.flag;
}

// Starts at 0, so "No Effect" is found as type 0 and -1 is left to mean an unknown name. Check for
// -1 before using the result: createUnit turns it into null, but queryType would quietly treat it
// as type 0.
int EffectsRack::findTypeByName(const SimpleString& name)
{
    for (int type = 0; type < kEffectTypeCount; ++type)
        if (name.compare(kRows[type].name) == 0)
            return type;
    return -1;
}

// Null means type 0, a number outside the table or a type with no constructor registered, so the
// caller has to test the result.
EffectUnit* EffectsRack::createUnit(int type)
{
    if (!isTableType(type))
        return nullptr;
    // One load serves both the test and the call, so a constructor replaced or removed meanwhile
    // can't turn the call into one through a null pointer.
    const EffectUnitConstructor construct = unitConstructors[type].load();
    return construct ? construct() : nullptr;
}

// Swaps the constructor in one atomic step and returns the one it replaced, which lets a caller
// put it back later; passing null removes the type's constructor. A null result is ambiguous:
// either the slot was empty, or the type was 0 or out of range and nothing was stored.
EffectUnitConstructor EffectsRack::registerUnit(int type, EffectUnitConstructor constructor)
{
    return isTableType(type) ? unitConstructors[type].exchange(constructor) : nullptr;
}

// Replaces the earlier function without returning it. Passing null switches off the menus of types
// 52 to 59 again; type 46 is not affected.
void EffectsRack::registerImpulseFolder(ImpulseFolderFunction function)
{
    impulseFolderFunction.store(function);
}
