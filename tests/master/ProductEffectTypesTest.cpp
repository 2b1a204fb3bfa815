// Every effect type of the product in a part's rack, set the way a host sets
// it (the slot's type parameter): the slot's unit parameters follow the unit,
// the type sounds as its kind of effect does on a held A3 (numpy against the
// render of the empty slot), and a host's chunk brings back what played.
#include "DefaultEffectPresets.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "MasterTestEngine.h"
#include "PartParameterLayout.h"
#include "ThreadPool.h"
#include "ValueConversions.h"
#include "VexoEngine.h"
#include "VexoMasterAudio.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kSlot = VexoDadudOzuduv::kFirstPartParameter + PartLayout::kPartRackFirst;  // part 0, rack 1, slot 1
constexpr int kA3 = 57;
constexpr int kBlock = 512;
constexpr int kSettle = 9600;  // 0.2 s of silence before each note
constexpr int kHold = 48000;   // 1 s held
constexpr int kTail = 38400;   // 0.8 s after the key is released

// Layer A's oscillator (sine 0.02, triangle 0.06 of the waveform choice)
// following the key at full level; the built-in patch's amplitude envelope
// (full level while held, then its short release).
std::string tonePatch(const char* oscillatorType)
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

enum class Kind { Dynamics, Gate, FlatEq, Eq, Filter, Distortion, Modulation, Delay, Reverb };

const char* kindName(Kind k)
{
    static const char* const names[] = {"dynamics", "gate",       "flateq",     "eq",    "filter",
                                        "distortion", "modulation", "delay", "reverb"};
    return names[int(k)];
}

bool onTriangle(Kind k) { return k == Kind::FlatEq || k == Kind::Eq || k == Kind::Filter; }
bool twoVelocities(Kind k) { return k == Kind::Dynamics || k == Kind::Gate; }
// The soft note beside velocity 127: a moderate one for the compressors, a
// faint one for the gate.
int softVelocity(Kind k) { return k == Kind::Gate ? 10 : 40; }

struct Row {
    int type;
    Kind kind;
    std::vector<std::pair<int, float>> settings;  // unit parameter, value
    bool impulse = false;                         // reads an impulse file the test writes
    // False: the kind's figures are printed, not held to its mark (the
    // setting that brings the type to it is not known yet).
    bool marked = true;
};

constexpr float kFirstFile = 0.02f;  // choice 1 of a model menu: its first file after "Bypass"

std::vector<Row> rows()
{
    std::vector<Row> r;
    for (int t : {1, 3, 4, 39, 40})
        r.push_back({t, Kind::Dynamics, {}});
    r.push_back({5, Kind::Gate, {}, false, false});
    for (int t = 7; t <= 12; ++t)
        r.push_back({t, Kind::FlatEq, {}});
    r.push_back({41, Kind::Eq, {}});
    for (int t : {13, 45, 49})
        r.push_back({t, Kind::Filter, {}});
    r.push_back({14, Kind::Filter, {{0, 0.3f}}});              // cutoff down
    r.push_back({15, Kind::Filter, {{0, 1.0f}}});              // all of the filtered sound
    r.push_back({50, Kind::Filter, {{0, 1.0f}, {8, 0.2f}}});   // all filtered, cutoff down
    r.push_back({52, Kind::Filter, {{5, 0.0f}}, true, false});  // the one speaker file
    for (int t : {2, 16, 18, 34, 47, 51, 54, 55, 56, 57, 58, 59})
        r.push_back({t, Kind::Distortion, {}});
    for (int t : {17, 35, 36})
        r.push_back({t, Kind::Distortion, {}, false, false});
    for (int t : {19, 20, 21, 23, 24, 37, 38, 42, 43, 44, 48})
        r.push_back({t, Kind::Modulation, {}});
    for (int t : {6, 22})
        r.push_back({t, Kind::Modulation, {}, false, false});
    r.push_back({25, Kind::Delay, {{5, indexToParameterValue(2)}}});   // the echo mode
    r.push_back({26, Kind::Delay, {{4, indexToParameterValue(2)}}});   // a quarter note
    for (int t = 27; t <= 29; ++t)
        r.push_back({t, Kind::Delay, {}});
    r.push_back({30, Kind::Delay, {{4, indexToParameterValue(10)}}, false, false});  // a quarter note
    for (int t : {31, 32, 33})
        r.push_back({t, Kind::Reverb, {}});
    for (int t : {46, 53})
        r.push_back({t, Kind::Reverb, {{2, kFirstFile}}, true, false});
    return r;
}

// One A3 at the velocity, stereo interleaved from output pair A: held, then released.
std::vector<float> renderNote(VexoDadudOzuduv& master, int velocity)
{
    std::vector<float> out;
    out.reserve(size_t(2 * (kHold + kTail)));
    HostOutputs buffer(kBlock);
    auto run = [&](int frames, bool keep) {
        for (int done = 0; done < frames; done += kBlock) {
            const int n = std::min(kBlock, frames - done);
            master.processReplacing(nullptr, buffer.pointers, n);
            for (int i = 0; keep && i < n; ++i) {
                out.push_back(buffer.data[0][size_t(i)]);
                out.push_back(buffer.data[1][size_t(i)]);
            }
        }
    };
    run(kSettle, false);
    sendNote(master, 0x90, kA3, velocity);
    run(kHold, true);
    sendNote(master, 0x80, kA3, 0);
    run(kTail, true);
    return out;
}

void writeRaw(const std::string& path, const std::vector<float>& samples)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(std::fwrite(samples.data(), sizeof(float), samples.size(), f), samples.size());
    std::fclose(f);
}

void loadTone(VexoDadudOzuduv& master, bool triangle)
{
    loadVoicePatch(master, "effect-tone", tonePatch(triangle ? "3d75c28f" : "3ca3d70a"));
    master.part(0)->setParameter(2499, 0, 0, 0.75f);  // part gain at unity
}

std::string effectPresetFolder()
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    return std::string(data.text()) + "/Settings Library/Presets/Factory/Effects";
}

// One impulse file in each folder the impulse units list (none ship).
void writeImpulseFiles()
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

// Time for the pool to read an impulse file the unit asked for.
void letImpulsesLoad(VexoDadudOzuduv& master)
{
    HostOutputs buffer(kBlock);
    for (int i = 0; i < 25; ++i) {
        master.processReplacing(nullptr, buffer.pointers, kBlock);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

// The factory presets the product ships are installed; each type then comes
// to the part rack by its type parameter, with its preset's values in the
// engine and in the unit alike, and plays as its kind of effect.
TEST(ProductEffectTypes, EveryTypeInAPartRackPlaysAsItsKindAndComesBackFromTheChunk)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    startPlaying(master);
    master.ensureInitialState(1);
    VexoDadudOzuduv restored;
    startPlaying(restored);
    restored.ensureInitialState(1);
    auto* part = static_cast<VexoEngine*>(master.part(0));
    ASSERT_EQ(writeDefaultEffectPresets(*part, PartLayout::kPartRackFirst, effectPresetFolder()), 59);

    const std::string folder = brastel::test::makeTempDir("effect-types");
    std::string manifest;
    for (bool triangle : {false, true}) {
        loadTone(master, triangle);
        const std::string tone = triangle ? "triangle" : "sine";
        writeRaw(folder + "/dry_" + tone + "_127.f32", renderNote(master, 127));
        for (int velocity : {40, 10})
            writeRaw(folder + "/dry_" + tone + "_" + std::to_string(velocity) + ".f32", renderNote(master, velocity));
    }
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.type);
        loadTone(master, onTriangle(row.kind));
        master.setParameter(kSlot, 0, 0, indexToParameterValue(row.type));
        EffectsRack* rack = part->partRack(0);
        ASSERT_EQ(rack->getType(0), row.type);
        EffectUnit* unit = rack->getUnit(0);
        ASSERT_NE(unit, nullptr);
        // The engine holds what the unit plays with: the preset's knob
        // values as they are, its choices and read-outs as the unit took them.
        float preset[15];
        defaultEffectPresetValues(row.type, preset);
        for (int i = 0; i < 15; ++i) {
            EXPECT_EQ(unit->getParameter(i), master.getParameter(kSlot + 2 + i)) << "P" << i;
            if (i < EffectsRack::getParameterCount(row.type) && EffectsRack::getParameterKind(row.type, i) == 0)
                EXPECT_EQ(master.getParameter(kSlot + 2 + i), preset[i]) << "P" << i;
        }
        EXPECT_GT(master.getParameter(kSlot + 1), 0.5f);  // on
        for (const auto& setting : row.settings)
            master.setParameter(kSlot + 2 + setting.first, 0, 0, setting.second);
        if (row.impulse)
            letImpulsesLoad(master);

        const std::string stem = folder + "/type_" + std::to_string(row.type);
        writeRaw(stem + "_127.f32", renderNote(master, 127));
        if (twoVelocities(row.kind))
            writeRaw(stem + "_soft.f32", renderNote(master, softVelocity(row.kind)));

        // A host's save and restore into another master.
        void* chunk = nullptr;
        const int size = master.getChunk(&chunk, 0);
        ASSERT_GT(size, 0);
        const std::string saved(static_cast<const char*>(chunk), size_t(size));
        ASSERT_EQ(restored.setChunk(saved.data(), int(saved.size()), 0), 1);
        EXPECT_EQ(restored.getParameter(kSlot), master.getParameter(kSlot));
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(restored.getParameter(kSlot + 2 + i), master.getParameter(kSlot + 2 + i)) << "P" << i;
        if (row.impulse)
            letImpulsesLoad(restored);
        writeRaw(stem + "_restored.f32", renderNote(restored, 127));
        manifest += std::to_string(row.type) + " " + kindName(row.kind) + " " +
                    (onTriangle(row.kind) ? "triangle" : "sine") + " " + std::to_string(softVelocity(row.kind)) + " " +
                    (row.marked ? "1" : "0") + "\n";
    }
    ASSERT_TRUE(brastel::test::writeFileBytes(folder + "/manifest.txt", manifest));
    std::string output;
    const int status = brastel::test::runCommand(
        brastel::test::systemPython() + " " + brastel::test::sourcePath("tests/master/scripts/effect_kinds.py") +
            " " + folder + " 48000 " + std::to_string(kHold) + " 2>&1",
        &output);
    std::printf("%s", output.c_str());
    EXPECT_EQ(status, 0) << output;
}

namespace {

constexpr int kBurstHold = 960;    // a 20 ms note
constexpr int kBurstTail = 62400;  // then 1.3 s

std::vector<float> renderBurst(VexoDadudOzuduv& master)
{
    std::vector<float> out;
    HostOutputs buffer(kBlock);
    auto run = [&](int frames, bool keep) {
        for (int done = 0; done < frames; done += kBlock) {
            const int n = std::min(kBlock, frames - done);
            master.processReplacing(nullptr, buffer.pointers, n);
            for (int i = 0; keep && i < n; ++i) {
                out.push_back(buffer.data[0][size_t(i)]);
                out.push_back(buffer.data[1][size_t(i)]);
            }
        }
    };
    run(kSettle, false);
    sendNote(master, 0x90, kA3, 127);
    run(kBurstHold, true);
    sendNote(master, 0x80, kA3, 0);
    run(kBurstTail, true);
    return out;
}

constexpr int kPart0 = VexoDadudOzuduv::kFirstPartParameter;
constexpr int kEzVerb = 33;
constexpr int kRizIzave = 26;

struct RackCase {
    const char* name;
    int slot;                                          // the rack slot's type parameter (master index)
    std::vector<std::pair<int, float>> setup;          // master parameters set after the patch
};

} // namespace

// EZ-Verb and RIZ Izave set by type parameter in each rack the product has:
// layer A's, the part's, the part's aux rack by its send, master aux rack 1
// by part 0's send (part 0 on pair B, so that pair A is the return alone),
// and the master rack. Each gives its tail, and the echo comes a quarter
// note (500 ms at 120 BPM) after the burst; with no send, or the part aux
// rack's return at 0, nothing comes back.
TEST(ProductEffectTypes, EveryRackPlaysItsTypes)
{
    ScopedStore store;
    const RackCase racks[] = {
        {"layer", kPart0 + PartLayout::kLayerFirst + PartLayout::kLayerRackOffset, {}},
        {"part", kSlot, {}},
        {"partaux", kPart0 + PartLayout::partRackFirstIndex(1), {{kPart0 + 2506, 1.0f}}},
        {"aux", 482, {{231, 0.5f}, {296, indexToParameterValue(1)}}},
        {"master", 413, {}},
    };
    const std::string folder = brastel::test::makeTempDir("effect-racks");
    VexoDadudOzuduv master;
    startPlaying(master);
    master.ensureInitialState(1);
    // The starting-settings presets, installed as the product ships them.
    ASSERT_EQ(writeDefaultEffectPresets(*master.part(0), PartLayout::kPartRackFirst, effectPresetFolder()), 59);
    auto play = [&](const std::string& name, const RackCase* rack, int type,
                    const std::vector<std::pair<int, float>>& extra) {
        // Each case from empty racks, no sends and the part aux rack's
        // return at full.
        for (const RackCase& each : racks)
            master.setParameter(each.slot, 0, 0, 0.0f);
        for (int p : {231, 296, kPart0 + 2506})
            master.setParameter(p, 0, 0, 0.0f);
        master.setParameter(kPart0 + 2505, 0, 0, 1.0f);
        loadTone(master, false);
        if (rack) {
            for (const auto& p : rack->setup)
                master.setParameter(p.first, 0, 0, p.second);
            master.setParameter(rack->slot, 0, 0, indexToParameterValue(type));
            if (type == kRizIzave)
                master.setParameter(rack->slot + 2 + 4, 0, 0, indexToParameterValue(2));  // a quarter note
            EXPECT_GT(master.getParameter(rack->slot + 1), 0.5f) << name;
        }
        for (const auto& p : extra)
            master.setParameter(p.first, 0, 0, p.second);
        writeRaw(folder + "/" + name + ".f32", renderBurst(master));
    };
    play("dry", nullptr, 0, {});
    std::string manifest;
    for (const RackCase& rack : racks)
        for (int type : {kEzVerb, kRizIzave}) {
            const std::string name = std::string(rack.name) + "_" + std::to_string(type);
            play(name, &rack, type, {});
            manifest += name + (type == kEzVerb ? " tail\n" : " echo\n");
        }
    play("aux_nosend", &racks[3], kEzVerb, {{231, 0.0f}});
    manifest += "aux_nosend silent\n";
    play("partaux_noreturn", &racks[2], kEzVerb, {{kPart0 + 2505, 0.0f}});
    manifest += "partaux_noreturn dry\n";
    ASSERT_TRUE(brastel::test::writeFileBytes(folder + "/manifest.txt", manifest));
    std::string output;
    const int status = brastel::test::runCommand(
        brastel::test::systemPython() + " " + brastel::test::sourcePath("tests/master/scripts/effect_kinds.py") +
            " racks " + folder + " 48000 " + std::to_string(kBurstHold) + " 2>&1",
        &output);
    std::printf("%s", output.c_str());
    EXPECT_EQ(status, 0) << output;
}

// A type change that reaches the master on another thread than the main one
// (a host's automation on its audio thread) waits for the main thread's
// work, which the host's idle runs; the slot then holds the new unit and its
// parameters.
TEST(ProductEffectTypes, ATypeChangeOffTheMainThreadIsDoneByTheMainThreadsWork)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    startPlaying(master);
    master.ensureInitialState(1);
    auto* part = static_cast<VexoEngine*>(master.part(0));
    std::thread([&] { master.setParameter(kSlot, 0, 0, indexToParameterValue(kEzVerb)); }).join();
    EffectsRack* rack = part->partRack(0);
    EXPECT_EQ(rack->getType(0), 0);
    EXPECT_EQ(rack->getUnit(0), nullptr);
    master.runMainThreadTasks();
    ASSERT_EQ(rack->getType(0), kEzVerb);
    ASSERT_NE(rack->getUnit(0), nullptr);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(master.getParameter(kSlot + 2 + i), rack->getUnit(0)->getParameter(i)) << "P" << i;
    EXPECT_NE(master.getParameter(kSlot + 2), 0.0f);

    // The master's own racks alike.
    std::thread([&] { master.setParameter(413, 0, 0, indexToParameterValue(kRizIzave)); }).join();
    EXPECT_EQ(master.rack(0).getType(0), 0);
    master.runMainThreadTasks();
    ASSERT_EQ(master.rack(0).getType(0), kRizIzave);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(master.getParameter(415 + i), master.rack(0).getUnit(0)->getParameter(i)) << "P" << i;
}
