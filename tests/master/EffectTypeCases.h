#pragma once
// The effect types as the product's tests play them: for each type its kind
// of effect (what the measuring script holds it to) and the unit settings
// that make it show that kind on a held A3; the tone patches they play; the
// first slot of each rack the product has, with the master settings that
// route part 0 through it; and the impulse files the impulse units read.
// The master's own tests and the module's tests share this table.
#include "PartParameterLayout.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "VexoDadudOzuduv.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace effect_type_cases {

constexpr int kPart0 = VexoDadudOzuduv::kFirstPartParameter;
// Part 0's first rack, first slot: its type parameter (master index).
constexpr int kPartRackSlot = kPart0 + PartLayout::kPartRackFirst;
constexpr int kA3 = 57;

// Layer A's oscillator (sine 0.02, triangle 0.06 of the waveform choice)
// following the key at full level; the built-in patch's amplitude envelope
// (full level while held, then its short release).
inline std::string tonePatch(const char* oscillatorType)
{
    return std::string("<OSC type=\"") + oscillatorType +
           "\" level=\"3f800000\" reptch=\"3f800000\" semi=\"3ef5c28f\" oct=\"3d23d70a\" hrdsnc=\"3f800000\" >\n</OSC>\n "
           "<AENV c=\"8\" >\n"
           "<p l=\"3f800000\" t=\"00000000\" s=\"0\" c=\"3f800000\" >\n</p>\n"
           "<p l=\"3f800000\" t=\"38d1b717\" s=\"0\" c=\"3f800000\" >\n</p>\n"
           "<p l=\"3f800000\" t=\"3951b717\" s=\"0\" c=\"3f800000\" >\n</p>\n"
           "<p l=\"3f800000\" t=\"399d4952\" s=\"0\" c=\"3f800000\" >\n</p>\n"
           "<p l=\"3f800000\" t=\"39d1b717\" s=\"0\" c=\"3f800000\" >\n</p>\n"
           "<p l=\"3f800000\" t=\"3a03126f\" s=\"0\" c=\"3f800000\" >\n</p>\n"
           "<p l=\"3f800000\" t=\"3a1d4952\" s=\"0\" c=\"3f800000\" >\n</p>\n"
           "<p l=\"3f800000\" t=\"3a378034\" s=\"0\" c=\"3f800000\" >\n</p>\n"
           "<p l=\"00000000\" t=\"3ac49ba6\" s=\"0\" c=\"3f800000\" >\n</p>\n"
           "</AENV>\n <AENVPARAMS onOff=\"3f800000\" >\n</AENVPARAMS>\n";
}

inline std::string sineTonePatch() { return tonePatch("3ca3d70a"); }
inline std::string triangleTonePatch() { return tonePatch("3d75c28f"); }

enum class Kind { Dynamics, Gate, FlatEq, Eq, Filter, Distortion, Modulation, Delay, Reverb };

inline const char* kindName(Kind k)
{
    static const char* const names[] = {"dynamics", "gate",       "flateq",     "eq",    "filter",
                                        "distortion", "modulation", "delay", "reverb"};
    return names[int(k)];
}

inline bool onTriangle(Kind k) { return k == Kind::FlatEq || k == Kind::Eq || k == Kind::Filter; }
inline bool twoVelocities(Kind k) { return k == Kind::Dynamics || k == Kind::Gate; }
// The soft note beside velocity 127: a moderate one for the compressors, a
// faint one for the gate.
inline int softVelocity(Kind k) { return k == Kind::Gate ? 10 : 40; }

struct Row {
    int type;
    Kind kind;
    std::vector<std::pair<int, float>> settings;  // unit parameter, value
    bool impulse = false;                         // reads an impulse file the test writes
};

constexpr float kFirstFile = 0.02f;  // choice 1 of a model menu: its first file after "Bypass"

inline std::vector<Row> rows()
{
    std::vector<Row> r;
    for (int t : {1, 3, 4, 39, 40})
        r.push_back({t, Kind::Dynamics, {}});
    // The threshold above the faint note: at the default it sits on that
    // note's own level, where the detector's ripple keeps the gate open.
    r.push_back({5, Kind::Gate, {{0, 0.75f}}});
    for (int t = 7; t <= 12; ++t)
        r.push_back({t, Kind::FlatEq, {}});
    r.push_back({41, Kind::Eq, {}});
    for (int t : {13, 45, 49})
        r.push_back({t, Kind::Filter, {}});
    r.push_back({14, Kind::Filter, {{0, 0.3f}}});              // cutoff down
    r.push_back({15, Kind::Filter, {{0, 1.0f}}});              // all of the filtered sound
    r.push_back({50, Kind::Filter, {{0, 1.0f}, {8, 0.2f}}});   // all filtered, cutoff down
    r.push_back({52, Kind::Filter, {{5, 0.0f}}, true});        // the one speaker file
    for (int t : {2, 16, 18, 34, 47, 51, 54, 55, 56, 57, 58})
        r.push_back({t, Kind::Distortion, {}});
    // The preamp up: at its starting drive the amplifier stays nearly clean
    // on the quieter signal of a layer's rack (before the layer's level and
    // the part's gain).
    r.push_back({59, Kind::Distortion, {{3, 0.75f}}});
    r.push_back({17, Kind::Distortion, {{0, 1.0f}, {1, 0.75f}, {5, 0.75f}}});  // all shaped, gain in and out
    r.push_back({35, Kind::Distortion, {{2, 1.0f}}});   // level up
    r.push_back({36, Kind::Distortion, {{4, 1.0f}}});   // level up
    for (int t : {19, 20, 21, 23, 24, 37, 38, 42, 43, 44, 48})
        r.push_back({t, Kind::Modulation, {}});
    r.push_back({6, Kind::Modulation, {{5, 1.0f}}});             // auto-pan at full depth
    r.push_back({22, Kind::Modulation, {{0, 0.5f}, {3, 0.0f}}});  // half wet, free-running sweep
    r.push_back({25, Kind::Delay, {{5, indexToParameterValue(2)}}});   // the echo mode
    r.push_back({26, Kind::Delay, {{4, indexToParameterValue(2)}}});   // a quarter note
    for (int t = 27; t <= 29; ++t)
        r.push_back({t, Kind::Delay, {}});
    // A quarter note, the high-pass down so that A3 passes the radio band,
    // more feedback.
    r.push_back({30, Kind::Delay, {{4, indexToParameterValue(10)}, {1, 0.0f}, {7, 0.7f}}});
    for (int t : {31, 32, 33})
        r.push_back({t, Kind::Reverb, {}});
    for (int t : {46, 53})
        r.push_back({t, Kind::Reverb, {{2, kFirstFile}}, true});
    return r;
}

struct RackCase {
    const char* name;
    int slot;                                          // the rack slot's type parameter (master index)
    std::vector<std::pair<int, float>> setup;          // master parameters set after the patch
};

// Layer A's level and its send to the part's aux rack, which the layer takes
// before its level.
constexpr int kLayerALevel = kPart0 + PartLayout::kLayerFirst + 1;
constexpr int kLayerAAuxSend = kPart0 + PartLayout::kLayerFirst + 267;

// The first slot of each rack the product has: layer A's, the part's, the
// part's aux rack alone (layer A sends to it at full, its level down, as a
// musician hears a return alone: the part's own send would carry the dry
// sound beside the return), master aux rack 1 by part 0's send (part 0 on
// pair B, so that pair A is the return alone), and the master rack.
inline std::vector<RackCase> productRacks()
{
    return {
        {"layer", kPart0 + PartLayout::kLayerFirst + PartLayout::kLayerRackOffset, {}},
        {"part", kPartRackSlot, {}},
        {"partaux", kPart0 + PartLayout::partRackFirstIndex(1), {{kLayerAAuxSend, 1.0f}, {kLayerALevel, 0.0f}}},
        {"aux", 482, {{231, 0.5f}, {296, indexToParameterValue(1)}}},
        {"master", 413, {}},
    };
}

// Empty racks, no sends, part 0 on pair A, the part aux rack's return at full
// (the tone's patch sets layer A's level).
inline void clearRacks(VexoDadudOzuduv& master, const std::vector<RackCase>& racks)
{
    for (const RackCase& each : racks)
        master.setParameter(each.slot, 0, 0, 0.0f);
    for (int p : {231, 296, kPart0 + 2506, kLayerAAuxSend})
        master.setParameter(p, 0, 0, 0.0f);
    master.setParameter(kPart0 + 2505, 0, 0, 1.0f);
}

inline std::string effectPresetFolder()
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    return std::string(data.text()) + "/Settings Library/Presets/Factory/Effects";
}

// One impulse file in each folder the impulse units list (none ship),
// written by the measuring script.
inline void writeImpulseFiles()
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    const std::string dataFolder = data.text();
    const std::string impulses = effectPresetFolder() + "/Impulse Data";
    const std::string development = dataFolder.substr(0, dataFolder.rfind('/')) + "/Halvora/Impulses SOUND DEV ONLY";
    for (const std::string& folder :
         {impulses + "/Quessaly", impulses + "/Rorezidevu Reveziv", development + "/DeruvivEze"}) {
        ASSERT_EQ(brastel::test::runCommand("mkdir -p '" + folder + "'"), 0);
        ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " " +
                                            brastel::test::sourcePath("tests/master/scripts/effect_kinds.py") +
                                            " impulse '" + folder + "/Room.wav'"),
                  0);
    }
}

} // namespace effect_type_cases
