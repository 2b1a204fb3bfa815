// Every effect type of the product in a part's rack, set the way a host sets
// it (the slot's type parameter): the slot's unit parameters follow the unit,
// the type sounds as its kind of effect does on a held A3 (numpy against the
// render of the empty slot), and a host's chunk brings back what played.
#include "DefaultEffectPresets.h"
#include "../engine/FixedTempoHost.h"
#include "EffectUnit.h"
#include "ImpulseLoader.h"
#include "MasterPart.h"
#include "EffectsRack.h"
#include "EffectTypeCases.h"
#include "MasterTestEngine.h"
#include "PartParameterLayout.h"
#include "ThreadPool.h"
#include "ValueConversions.h"
#include "VexoEngine.h"
#include "VexoMasterAudio.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using effect_type_cases::clearRacks;
using effect_type_cases::effectPresetFolder;
using effect_type_cases::Kind;
using effect_type_cases::kindName;
using effect_type_cases::onTriangle;
using effect_type_cases::productRacks;
using effect_type_cases::RackCase;
using effect_type_cases::Row;
using effect_type_cases::rows;
using effect_type_cases::softVelocity;
using effect_type_cases::twoVelocities;
using effect_type_cases::writeImpulseFiles;

constexpr int kSlot = effect_type_cases::kPartRackSlot;  // part 0, rack 1, slot 1
constexpr int kA3 = effect_type_cases::kA3;
constexpr int kBlock = 512;
constexpr int kSettle = 9600;  // 0.2 s of silence before each note
constexpr int kHold = 48000;   // 1 s held: the empty slot and the modulations
constexpr int kTail = 38400;   // 0.8 s after the key is released: the empty slot
// The other kinds show themselves sooner: a held note of 0.4 s, and 0.75 s
// of tail for the echoes and reverbs only; 0.1 s with the key up before a
// note that follows a type change.
constexpr int kShortHold = 19200;
constexpr int kEchoTail = 36000;
constexpr int kShortSettle = 4800;

int holdOf(Kind kind) { return kind == Kind::Modulation ? kHold : kShortHold; }
int tailOf(Kind kind) { return kind == Kind::Delay || kind == Kind::Reverb ? kEchoTail : 0; }

// One A3 at the velocity in host blocks of the given size, stereo
// interleaved from output pair A: settle frames with the key up (not kept),
// then held for hold frames and released for tail frames.
std::vector<float> renderKey(VexoDadudOzuduv& master, int block, int settle, int hold, int tail, int velocity)
{
    std::vector<float> out;
    out.reserve(size_t(2 * (hold + tail)));
    HostOutputs buffer(block);
    auto run = [&](int frames, bool keep) {
        for (int done = 0; done < frames; done += block) {
            const int n = std::min(block, frames - done);
            master.processReplacing(nullptr, buffer.pointers, n);
            for (int i = 0; keep && i < n; ++i) {
                out.push_back(buffer.data[0][size_t(i)]);
                out.push_back(buffer.data[1][size_t(i)]);
            }
        }
    };
    run(settle, false);
    sendNote(master, 0x90, kA3, velocity);
    run(hold, true);
    sendNote(master, 0x80, kA3, 0);
    run(tail, true);
    return out;
}

std::vector<float> renderNote(VexoDadudOzuduv& master, int velocity)
{
    return renderKey(master, kBlock, kSettle, kHold, kTail, velocity);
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
    loadVoicePatch(master, "effect-tone",
                   triangle ? effect_type_cases::triangleTonePatch() : effect_type_cases::sineTonePatch());
    master.part(0)->setParameter(2499, 0, 0, 0.75f);  // part gain at unity
}

// Writes the manifest into the folder of renders and has the measuring
// script (its mode, then the folder and the rest) hold them to their marks.
void measureRenders(const std::string& folder, const std::string& manifest, const std::string& rest,
                    const std::string& mode)
{
    ASSERT_TRUE(brastel::test::writeFileBytes(folder + "/manifest.txt", manifest));
    std::string output;
    const int status = brastel::test::runCommand(
        brastel::test::systemPython() + " " + brastel::test::sourcePath("tests/master/scripts/effect_kinds.py") + " " +
            mode + " " + folder + rest + " 2>&1",
        &output);
    std::printf("%s", output.c_str());
    EXPECT_EQ(status, 0) << output;
}

// The pool reads the impulse file a unit asked for, and a choice that came
// while the audio thread held the rack waits for the main thread's work, as
// a host's idle runs it: both are driven until no read is pending and no
// work is left for the main thread. A block first, so that what the render
// applies is asked for; one block after, so that the units take what was read.
void letImpulsesLoad(VexoDadudOzuduv& master)
{
    HostOutputs buffer(kBlock);
    const auto step = [&] {
        master.runMainThreadTasks();
        master.processReplacing(nullptr, buffer.pointers, kBlock);
    };
    const auto settled = [&] {
        if (ImpulseLoader::pendingLoadCount() != 0 || master.hasPendingSlotWork())
            return false;
        for (int i = 0; i < master.getPartCount(); ++i)
            if (MasterPart* part = master.part(i))
                if (part->hasMainThreadWork())
                    return false;
        return true;
    };
    step();
    EXPECT_TRUE(brastel::test::eventually(settled, [&] {
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    })) << ImpulseLoader::pendingLoadCount() << " impulse reads pending";
    step();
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
    // What the presets hold is judged while no impulse file exists, as when
    // they were written: once the files are there, whether a unit's impulse
    // has arrived when its silence is judged depends on the loader's thread.
    std::vector<std::array<float, 15>> presets(static_cast<size_t>(kEffectTypeCount));
    for (int type = 1; type < kEffectTypeCount; ++type)
        defaultEffectPresetValues(type, presets[size_t(type)].data());
    writeImpulseFiles();
    // Listings are kept per folder for the process: an earlier test may have
    // listed these folders while they were empty.
    releaseImpulseFolderCache();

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
        const std::array<float, 15>& preset = presets[size_t(row.type)];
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

        const int hold = holdOf(row.kind);
        const std::string stem = folder + "/type_" + std::to_string(row.type);
        writeRaw(stem + "_127.f32", renderKey(master, kBlock, kShortSettle, hold, tailOf(row.kind), 127));
        if (twoVelocities(row.kind))
            writeRaw(stem + "_soft.f32", renderKey(master, kBlock, kSettle, hold, 0, softVelocity(row.kind)));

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
        // Only the held note is compared after the restore.
        writeRaw(stem + "_restored.f32", renderKey(restored, kBlock, kShortSettle, hold, 0, 127));
        manifest += std::to_string(row.type) + " " + kindName(row.kind) + " " +
                    (onTriangle(row.kind) ? "triangle" : "sine") + " " + std::to_string(softVelocity(row.kind)) + " " +
                    std::to_string(hold) + "\n";
    }
    measureRenders(folder, manifest, " 48000 " + std::to_string(kHold), "");
}

namespace {

constexpr int kBurstHold = 960;    // a 20 ms note
constexpr int kBurstTail = 62400;  // then 1.3 s

// scale: frames per 1/48000 s (2 at 96 kHz), so that the burst and the
// silences last as long at any rate.
std::vector<float> renderBurst(VexoDadudOzuduv& master, int scale = 1)
{
    return renderKey(master, kBlock, kSettle * scale, kBurstHold * scale, kBurstTail * scale, 127);
}

constexpr int kPart0 = effect_type_cases::kPart0;
constexpr int kEzVerb = 33;
constexpr int kRizIzave = 26;

} // namespace

// EZ-Verb and RIZ Izave set by type parameter in each rack the product has:
// layer A's, the part's, the part's aux rack by its send, master aux rack 1
// by part 0's send (part 0 on pair B, so that pair A is the return alone),
// and the master rack. Each gives its tail, and the echo comes a quarter
// note (500 ms at 120 BPM) after the burst; with no send, or the part aux
// rack's return at 0, nothing comes back. Part 0's rack saved as a rack
// preset and read into the master rack gives the same tail. The echo follows the host: a
// quarter note at 90 BPM, and still 500 ms after the host has changed the
// rate to 96 kHz.
TEST(ProductEffectTypes, EveryRackPlaysItsTypes)
{
    ScopedStore store;
    const std::vector<RackCase> racks = productRacks();
    const std::string folder = brastel::test::makeTempDir("effect-racks");
    VexoDadudOzuduv master;
    startPlaying(master);
    master.ensureInitialState(1);
    // The starting-settings presets, installed as the product ships them.
    ASSERT_EQ(writeDefaultEffectPresets(*master.part(0), PartLayout::kPartRackFirst, effectPresetFolder()), 59);
    auto play = [&](const std::string& name, const RackCase* rack, int type,
                    const std::vector<std::pair<int, float>>& extra) {
        clearRacks(master, racks);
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
    manifest += "partaux_noreturn silent\n";
    {
        // Part 0's rack, EZ-Verb in its first slot, as a rack preset into
        // the master rack: the same tail.
        clearRacks(master, racks);
        loadTone(master, false);
        master.setParameter(kSlot, 0, 0, indexToParameterValue(kEzVerb));
        const std::string rackPreset = folder + "/part.fxr_qdx";
        ASSERT_EQ(master.part(0)->saveRackPreset(rackPreset.c_str(), PartLayout::kPartRackFirst), 1);
        clearRacks(master, racks);
        ASSERT_EQ(master.loadRackPreset(rackPreset.c_str(), 413, 0), 1);
        ASSERT_EQ(master.rack(0).getType(0), kEzVerb);
        EXPECT_GT(master.getParameter(414), 0.5f);
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(master.getParameter(415 + i), master.getParameter(kSlot + 2 + i)) << "P" << i;
        master.setParameter(kSlot, 0, 0, 0.0f);
        writeRaw(folder + "/master_from_part.f32", renderBurst(master));
        manifest += "master_from_part sametail part_33\n";
    }
    {
        FixedTempoHost host(90.0f);
        master.setHostListener(&host);
        for (const RackCase& rack : racks) {
            const std::string name = std::string(rack.name) + "_" + std::to_string(kRizIzave) + "_90bpm";
            play(name, &rack, kRizIzave, {});
            manifest += name + " echo 666.67\n";
        }
        master.setHostListener(nullptr);
    }
    measureRenders(folder, manifest, " 48000 " + std::to_string(kBurstHold), "racks");

    // The host changes the rate, then resumes.
    master.setSampleRate(96000.0f);
    master.resume();
    const std::string fast = brastel::test::makeTempDir("effect-racks-96k");
    auto playFast = [&](const std::string& name, const RackCase* rack) {
        clearRacks(master, racks);
        loadTone(master, false);
        if (rack) {
            for (const auto& p : rack->setup)
                master.setParameter(p.first, 0, 0, p.second);
            master.setParameter(rack->slot, 0, 0, indexToParameterValue(kRizIzave));
            master.setParameter(rack->slot + 2 + 4, 0, 0, indexToParameterValue(2));  // a quarter note
        }
        writeRaw(fast + "/" + name + ".f32", renderBurst(master, 2));
    };
    playFast("dry", nullptr);
    std::string fastManifest;
    for (const RackCase& rack : racks) {
        const std::string name = std::string(rack.name) + "_" + std::to_string(kRizIzave);
        playFast(name, &rack);
        fastManifest += name + " echo\n";
    }
    measureRenders(fast, fastManifest, " 96000 " + std::to_string(2 * kBurstHold), "racks");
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

namespace {

constexpr int kQuiet = 25600;  // 0.53 s with the key up (whole host blocks): the last case's sound has died away
constexpr int kOnsetFrames = 4096;

// The first kOnsetFrames frames from a note-on at A3, host blocks of the
// given size, after kQuiet frames with the key up.
std::vector<float> renderOnset(VexoDadudOzuduv& master, int block)
{
    return renderKey(master, block, kQuiet, kOnsetFrames, 0, 127);
}

// The unit alone, with the product unit's parameters, over stereo
// interleaved input after as much silence as the product's unit had: its
// output, in the 32-frame steps the product's racks run in.
std::vector<float> unitAlone(int type, EffectUnit& played, const std::vector<float>& input)
{
    std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(type));
    unit->setSampleRate(48000.0f);
    unit->setBlockSize(128);
    for (int i = 0; i < 15; ++i)
        unit->setParameter(i, played.getParameter(i));
    unit->reset();
    const int frames = int(input.size() / 2);
    std::vector<float> left(size_t(kQuiet + frames), 0.0f), right(left.size(), 0.0f);
    for (int i = 0; i < frames; ++i) {
        left[size_t(kQuiet + i)] = input[size_t(2 * i)];
        right[size_t(kQuiet + i)] = input[size_t(2 * i + 1)];
    }
    for (size_t done = 0; done < left.size(); done += 32) {
        float* channels[2] = {left.data() + done, right.data() + done};
        unit->processChannels(channels, channels, 32);
    }
    std::vector<float> out;
    for (int i = 0; i < frames; ++i) {
        out.push_back(left[size_t(kQuiet + i)]);
        out.push_back(right[size_t(kQuiet + i)]);
    }
    return out;
}

} // namespace

// In every rack, at host blocks of 100, 128 and 512 frames, a unit delays the
// sound by its own latency and by nothing more: the product's render of the
// unit lines up with the unit alone over the empty slot's render, with no
// lag, and the unit alone answers a click its latency later (none for a flat
// equaliser, 12 samples for the pedal circuit). The aux return comes back as
// aligned as the direct path.
TEST(ProductEffectTypes, AUnitDelaysTheSoundByItsOwnLatencyInEveryRackAtAnyHostBlock)
{
    ScopedStore store;
    struct LatencyCase {
        int type;
        const char* samples;  // the unit's own latency, "-" where only printed
        bool linear;
    };
    // An amplifier's filters spread its answer over the samples around its
    // nominal 13, so its own figure is printed, not held.
    const LatencyCase types[] = {{9, "0", true}, {8, "0", true}, {34, "12", false}, {56, "-", false}};
    const std::vector<RackCase> racks = productRacks();
    const std::string folder = brastel::test::makeTempDir("effect-latency");
    VexoDadudOzuduv master;
    startPlaying(master);
    master.ensureInitialState(1);
    // The starting-settings presets, installed as the product ships them.
    ASSERT_EQ(writeDefaultEffectPresets(*master.part(0), PartLayout::kPartRackFirst, effectPresetFolder()), 59);
    auto* part = static_cast<VexoEngine*>(master.part(0));
    std::string manifest;
    for (int block : {100, 128, 512})
        for (const RackCase& rack : racks) {
            // The part aux rack comes back beside the part's own sound.
            const std::string rackName = rack.name;
            if (rackName == "partaux")
                continue;
            EffectsRack* effects = rackName == "layer"  ? part->layerRack(0)
                                   : rackName == "part" ? part->partRack(0)
                                   : rackName == "aux"  ? &master.rack(1)
                                                        : &master.rack(0);
            std::vector<float> empty;
            for (int type : {0, 9, 8, 34, 56}) {
                clearRacks(master, racks);
                loadTone(master, false);
                for (const auto& p : rack.setup)
                    master.setParameter(p.first, 0, 0, p.second);
                master.setParameter(rack.slot, 0, 0, indexToParameterValue(type));
                ASSERT_EQ(effects->getType(0), type) << rackName;
                const std::vector<float> played = renderOnset(master, block);
                if (type == 0) {
                    empty = played;
                    continue;
                }
                const std::string name = rackName + "_" + std::to_string(block) + "_" + std::to_string(type);
                writeRaw(folder + "/" + name + ".f32", played);
                ASSERT_NE(effects->getUnit(0), nullptr);
                writeRaw(folder + "/" + name + "_alone.f32", unitAlone(type, *effects->getUnit(0), empty));
                std::vector<float> click(2 * kOnsetFrames, 0.0f);
                click[0] = click[1] = 0.5f;
                writeRaw(folder + "/" + name + "_click.f32", unitAlone(type, *effects->getUnit(0), click));
                // The layer's unit hears the layer before its level, hotter
                // than the empty slot's render: only a linear unit sounds
                // the same over that render.
                for (const LatencyCase& c : types)
                    if (c.type == type)
                        manifest += name + " " + c.samples + " " + (c.linear || rackName != "layer" ? "1" : "0") + "\n";
            }
        }
    measureRenders(folder, manifest, "", "latency");
}



// An effect preset read with "keep" leaves the slot's first parameter as it
// was for the types that keep it on a load, and takes the preset's for the
// others; read without it, every type takes the preset's.
TEST(ProductEffectTypes, AnEffectPresetReadWithKeepLeavesTheFirstParameterOfTheTypesThatKeepIt)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    startPlaying(master);
    master.ensureInitialState(1);
    const std::string folder = brastel::test::makeTempDir("effect-keep");
    for (int type : {kEzVerb, kRizIzave, 3, 5}) {
        SCOPED_TRACE(type);
        master.setParameter(413, 0, 0, indexToParameterValue(type));
        ASSERT_EQ(master.rack(0).getType(0), type);
        master.setParameter(415, 0, 0, 0.25f);
        master.setParameter(416, 0, 0, 0.75f);
        const std::string path = folder + "/" + std::to_string(type) + ".fxp_qdx";
        ASSERT_EQ(master.saveEffectPreset(path.c_str(), 413), 1);
        for (int keep : {0, 1}) {
            master.setParameter(415, 0, 0, 0.5f);
            master.setParameter(416, 0, 0, 0.5f);
            ASSERT_EQ(master.loadEffectPreset(path.c_str(), 413, keep), 1);
            const bool kept = keep == 1 && EffectsRack::keepsFirstParameterOnLoad(type) == 1;
            EXPECT_EQ(master.getParameter(415), kept ? 0.5f : 0.25f) << "keep " << keep;
            EXPECT_EQ(master.getParameter(416), 0.75f) << "keep " << keep;
            EXPECT_EQ(master.rack(0).getUnit(0)->getParameter(0), master.getParameter(415)) << "keep " << keep;
        }
    }
    // Two of each kind.
    EXPECT_EQ(EffectsRack::keepsFirstParameterOnLoad(kEzVerb), 1);
    EXPECT_EQ(EffectsRack::keepsFirstParameterOnLoad(kRizIzave), 1);
    EXPECT_EQ(EffectsRack::keepsFirstParameterOnLoad(3), 0);
    EXPECT_EQ(EffectsRack::keepsFirstParameterOnLoad(5), 0);
}

// A layer rack's places end with its fourth slot. The place after them is no
// fifth slot's type: with the starting-settings presets installed, a type
// there would read a preset into the places behind it (the layer's aux send
// and what follows).
TEST(ProductEffectTypes, ThePlaceAfterALayerRackChoosesNoType)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    startPlaying(master);
    master.ensureInitialState(1);
    auto* part = static_cast<VexoEngine*>(master.part(0));
    ASSERT_EQ(writeDefaultEffectPresets(*part, PartLayout::kPartRackFirst, effectPresetFolder()), 59);
    const int first = PartLayout::layerPlaceIndex(0, PartLayout::kLayerRackOffset);
    const int after = first + PartLayout::kLayerRackSize;
    std::vector<float> behind;
    for (int p = after + 1; p < after + 17; ++p)
        behind.push_back(part->getParameter(p));
    part->setParameter(after, 0, 0, indexToParameterValue(kEzVerb));
    for (int p = after + 1; p < after + 17; ++p)
        EXPECT_EQ(part->getParameter(p), behind[size_t(p - after - 1)]) << "place " << p;
    // Slot 3's type place chooses its type and reads its preset.
    part->setParameter(first + 3 * PartLayout::kSlotSize, 0, 0, indexToParameterValue(kEzVerb));
    EXPECT_EQ(part->layerRack(0)->getType(3), kEzVerb);
}
