// Every effect type in each rack of the product (layer A's, the part's, the
// part's aux rack, master aux rack 1 and the master rack), played by the
// module a host loads through its entry point: the product's master in this
// process sets the type, its settings and the rack's routing, and its state
// goes to the module as a host restores one. The module plays A3 and numpy holds
// each type to its kind's marks against the empty slot's render; the
// module's own state restored into a second instance plays the same.
#include "../master/EffectTypeCases.h"
#include "../master/VexoMasterAudio.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "LoadCountRequest.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Named apart: the test files of this folder compile as one unit.
namespace module_effect_types {

using namespace effect_type_cases;
using brastel::test::installFactoryDataOf;
using brastel::test::runCommand;
using brastel::test::sourcePath;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr int kSettle = 9600;  // 0.2 s with the key up before each note
constexpr int kHold = 48000;   // 1 s held: the empty slot and the modulations
constexpr int kTail = 38400;   // 0.8 s after the release: the empty slot
// The other kinds show themselves sooner: a held note of 0.4 s, and 0.75 s
// of tail for the echoes and reverbs; 0.1 s with the key up before a note
// that follows a silent state change.
constexpr int kShortHold = 19200;
constexpr int kEchoTail = 36000;
constexpr int kShortSettle = 4800;

int holdOf(Kind kind) { return kind == Kind::Modulation ? kHold : kShortHold; }
int tailOf(Kind kind) { return kind == Kind::Delay || kind == Kind::Reverb ? kEchoTail : 0; }

const std::string kModulePath = BRASTEL_MODULE;

std::string bundleFolder() { return kModulePath.substr(0, kModulePath.rfind("/Contents/")); }

// The factory files into this process's data folder, as the installer does.
bool installFactoryData() { return installFactoryDataOf(bundleFolder()); }

// The module through its entry point in a host that renders offline, in
// blocks of 512 frames (or the host block given, up to 512) at 48 kHz,
// calling idle after every block as a host's main thread would between them.
class OfflineModule {
public:
    bool load(int hostBlock = kBlock)
    {
        if (!host.load(kModulePath.c_str()))
            return false;
        block_ = std::min(hostBlock, kBlock);
        host.startPlaying(kRate, block_);
        for (int c = 0; c < 16; ++c)
            outputs_[c] = buffers_[c].data();
        return true;
    }

    bool restore(const std::string& state)
    {
        std::string copy = state;
        const VstIntPtr done =
            host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.data());
        host.dispatch(kPluginIdle);
        return done == 1;
    }

    // The host's rate change: the module is switched off, given the rate
    // and switched on again.
    void changeRate(float rate)
    {
        host.dispatch(kPluginMainsChanged, 0, 0);
        host.sampleRate = rate;
        host.timeInfo.sampleRate = rate;
        host.dispatch(kPluginSetSampleRate, 0, 0, nullptr, rate);
        host.dispatch(kPluginMainsChanged, 0, 1);
        host.dispatch(kPluginIdle);
    }

    // The host's block size change, done as hosts do it: switched off,
    // given the size (up to 512 frames) and switched on again.
    void changeBlock(int hostBlock)
    {
        block_ = std::min(hostBlock, kBlock);
        host.dispatch(kPluginMainsChanged, 0, 0);
        host.blockSize = block_;
        host.dispatch(kPluginSetBlockSize, 0, block_);
        host.dispatch(kPluginMainsChanged, 0, 1);
        host.dispatch(kPluginIdle);
    }

    std::string state()
    {
        void* data = nullptr;
        const VstIntPtr size = host.dispatch(kPluginGetChunk, 0, 0, &data);
        return data && size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : "";
    }

    // Blocks with idle calls until the module reports no loads left (the
    // renderer's own wait): its pool reads the impulse files its units
    // chose, and a choice that waited for the main thread is made at an
    // idle. A block first, so that what the render applies of the state is
    // asked for; one block after, so that the units take what was read.
    void letImpulsesLoad()
    {
        block(block_);
        std::int32_t loads = -1;
        const bool loaded = brastel::test::eventually(
            [&] {
                loads = -1;
                return host.dispatch(kPluginVendorSpecific, kLoadCountIndex, kLoadCountValue, &loads) ==
                           kLoadCountAnswer &&
                       loads == 0;
            },
            [&] {
                block(block_);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            });
        EXPECT_TRUE(loaded) << loads << " loads still running";
        block(block_);
    }

    // A3 at the velocity after `settle` frames with the key up (not kept),
    // held for `hold` frames and released for `tail`: pair A, stereo
    // interleaved.
    std::vector<float> note(int velocity, int settle, int hold, int tail)
    {
        std::vector<float> out;
        out.reserve(size_t(2 * (hold + tail)));
        run(settle, nullptr);
        key(0x90, velocity);
        run(hold, &out);
        key(0x80, 0);
        run(tail, &out);
        return out;
    }

    VstHost host;

private:
    // A host may hand fewer frames than its block size: every frame asked
    // for is rendered, so that nothing rendered is left out of what is kept.
    void block(int frames = kBlock)
    {
        host.processReplacing(nullptr, outputs_, frames);
        host.dispatch(kPluginIdle);
    }
    void run(int frames, std::vector<float>* keep)
    {
        for (int done = 0; done < frames; done += block_) {
            const int n = std::min(block_, frames - done);
            block(n);
            for (int i = 0; keep && i < n; ++i) {
                keep->push_back(buffers_[0][size_t(i)]);
                keep->push_back(buffers_[1][size_t(i)]);
            }
        }
    }
    void key(int status, int velocity)
    {
        VstMidiEvent event;
        std::memset(&event, 0, sizeof event);
        event.type = kVstMidiEventType;
        event.byteSize = sizeof event;
        event.midiData[0] = static_cast<char>(status);
        event.midiData[1] = static_cast<char>(kA3);
        event.midiData[2] = static_cast<char>(velocity);
        VstEvents list{};
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<VstEvent*>(&event);
        host.processEvents(&list);
    }

    int block_ = kBlock;
    std::vector<std::vector<float>> buffers_ = std::vector<std::vector<float>>(16, std::vector<float>(kBlock));
    float* outputs_[16] = {};
};

void writeRaw(const std::string& path, const std::vector<float>& samples)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(std::fwrite(samples.data(), sizeof(float), samples.size(), f), samples.size());
    std::fclose(f);
}

std::string chunkOf(VexoDadudOzuduv& master)
{
    void* data = nullptr;
    const int size = master.getChunk(&data, 0);
    return data && size > 0 ? std::string(static_cast<const char*>(data), size_t(size)) : "";
}

// The product's master that writes the states: part 0 given the tone, the
// rack's routing, and the type with its settings in the rack's first slot
// (type 0: the empty slot).
class StateWriter {
public:
    StateWriter()
    {
        startPlaying(master);
        master.ensureInitialState(1);
    }
    // extra: master parameters set after the rack's own routing.
    std::string write(const RackCase& rack, bool triangle, int type, const std::vector<std::pair<int, float>>& settings,
                      const std::vector<std::pair<int, float>>& extra = {})
    {
        clearRacks(master, productRacks());
        loadTone(triangle);
        for (const auto& p : rack.setup)
            master.setParameter(p.first, 0, 0, p.second);
        for (const auto& p : extra)
            master.setParameter(p.first, 0, 0, p.second);
        master.setParameter(rack.slot, 0, 0, indexToParameterValue(type));
        EXPECT_EQ(parameterValueToIndex(master.getParameter(rack.slot)), type) << rack.name;
        if (type != 0)
            EXPECT_GT(master.getParameter(rack.slot + 1), 0.5f) << rack.name << " type " << type << " is on";
        for (const auto& s : settings)
            master.setParameter(rack.slot + 2 + s.first, 0, 0, s.second);
        master.runMainThreadTasks();
        return chunkOf(master);
    }
    void loadTone(bool triangle)
    {
        loadVoicePatch(master, "module-effect-tone", triangle ? triangleTonePatch() : sineTonePatch());
        master.part(0)->setParameter(2499, 0, 0, 0.75f);  // part gain at unity
    }
    VexoDadudOzuduv master;
};

// Writes the manifest into the folder of renders and has the measuring
// script (its mode, then the folder and the rest) hold them to their marks.
void measureRenders(const std::string& folder, const std::string& manifest, const std::string& mode,
                    const std::string& rest)
{
    ASSERT_TRUE(brastel::test::writeFileBytes(folder + "/manifest.txt", manifest));
    std::string output;
    const int status = runCommand(brastel::test::systemPython() + " " +
                                      sourcePath("tests/master/scripts/effect_kinds.py") + " " + mode + " " + folder +
                                      " " + rest + " 2>&1",
                                  &output);
    std::printf("%s", output.c_str());
    EXPECT_EQ(status, 0) << output;
}

RackCase rackNamed(const char* name)
{
    for (const RackCase& each : productRacks())
        if (std::strcmp(each.name, name) == 0)
            return each;
    return {};
}

// Every type of the table in one rack: the module plays what the master
// wrote, a second instance what the first one saved.
void playEveryType(const char* rackName)
{
    ASSERT_TRUE(installFactoryData());
    writeImpulseFiles();
    const RackCase rack = rackNamed(rackName);
    ASSERT_NE(rack.name, nullptr);

    StateWriter writer;
    OfflineModule played, restored;
    ASSERT_TRUE(played.load()) << played.host.error();
    ASSERT_TRUE(restored.load()) << restored.host.error();
    const std::string folder = brastel::test::makeTempDir((std::string("module-types-") + rackName).c_str());

    for (bool triangle : {false, true}) {
        ASSERT_TRUE(played.restore(writer.write(rack, triangle, 0, {})));
        const std::string tone = triangle ? "triangle" : "sine";
        // The soft notes beside the dynamics, which play the sine.
        for (int velocity : triangle ? std::vector<int>{127} : std::vector<int>{127, 40, 10})
            writeRaw(folder + "/dry_" + tone + "_" + std::to_string(velocity) + ".f32",
                     played.note(velocity, kSettle, kHold, kTail));
    }
    std::string manifest;
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.type);
        const int hold = holdOf(row.kind);
        const std::string state = writer.write(rack, onTriangle(row.kind), row.type, row.settings);
        ASSERT_TRUE(played.restore(state));
        if (row.impulse)
            played.letImpulsesLoad();
        const std::string stem = folder + "/type_" + std::to_string(row.type);
        writeRaw(stem + "_127.f32", played.note(127, kShortSettle, hold, tailOf(row.kind)));
        if (twoVelocities(row.kind))
            writeRaw(stem + "_soft.f32", played.note(softVelocity(row.kind), kSettle, hold, 0));
        // Only the held note is compared after the restore.
        ASSERT_TRUE(restored.restore(played.state()));
        if (row.impulse)
            restored.letImpulsesLoad();
        writeRaw(stem + "_restored.f32", restored.note(127, kShortSettle, hold, 0));
        manifest += std::to_string(row.type) + " " + kindName(row.kind) + " " +
                    (onTriangle(row.kind) ? "triangle" : "sine") + " " + std::to_string(softVelocity(row.kind)) + " " +
                    std::to_string(hold) + "\n";
    }
    std::printf("%s rack:\n", rackName);
    measureRenders(folder, manifest, "", std::to_string(int(kRate)) + " " + std::to_string(kHold));
}

constexpr int kBurstHold = 960;    // a 20 ms note
constexpr int kBurstTail = 62400;  // then 1.3 s
constexpr int kEzVerb = 33;
constexpr int kRizIzave = 26;
const std::pair<int, float> kQuarterNote{4, indexToParameterValue(2)};  // RIZ Izave's time

// EZ-Verb and RIZ Izave (a quarter note) in the first slot of each rack,
// written by the master and played by the module on a 20 ms burst of A3: the
// reverb's tail, the echo a quarter note after the burst at the host's
// tempo (120 and 90 BPM) and, after the host has changed the rate to 96 kHz,
// still 500 ms. No send to the aux rack gives nothing back, nor does the part
// aux rack with its return at 0, and part 0's rack read
// into the master rack as a rack preset the part rack's tail.
void playEveryRack()
{
    ASSERT_TRUE(installFactoryData());
    const std::vector<RackCase> racks = productRacks();
    StateWriter writer;
    OfflineModule played;
    ASSERT_TRUE(played.load()) << played.host.error();
    const std::string folder = brastel::test::makeTempDir("module-racks");
    std::string manifest;
    auto play = [&](const std::string& name, const std::string& state) {
        ASSERT_TRUE(played.restore(state));
        writeRaw(folder + "/" + name + ".f32", played.note(127, kSettle, kBurstHold, kBurstTail));
    };
    auto burstThrough = [&](const RackCase& rack, int type, const std::vector<std::pair<int, float>>& extra = {}) {
        return writer.write(rack, false, type, type == kRizIzave ? std::vector<std::pair<int, float>>{kQuarterNote}
                                                                 : std::vector<std::pair<int, float>>{},
                            extra);
    };
    play("dry", writer.write(racks[0], false, 0, {}));
    for (const RackCase& rack : racks)
        for (int type : {kEzVerb, kRizIzave}) {
            const std::string name = std::string(rack.name) + "_" + std::to_string(type);
            play(name, burstThrough(rack, type));
            manifest += name + (type == kEzVerb ? " tail\n" : " echo\n");
        }
    play("aux_nosend", burstThrough(racks[3], kEzVerb, {{231, 0.0f}}));
    manifest += "aux_nosend silent\n";
    play("partaux_noreturn", burstThrough(racks[2], kEzVerb, {{kPart0 + 2505, 0.0f}}));
    manifest += "partaux_noreturn silent\n";
    {
        VexoDadudOzuduv& master = writer.master;
        writer.write(racks[1], false, kEzVerb, {});
        const std::string rackPreset = folder + "/part.fxr_qdx";
        ASSERT_EQ(master.part(0)->saveRackPreset(rackPreset.c_str(), PartLayout::kPartRackFirst), 1);
        master.setParameter(racks[1].slot, 0, 0, 0.0f);
        ASSERT_EQ(master.loadRackPreset(rackPreset.c_str(), 413, 0), 1);
        ASSERT_EQ(master.rack(0).getType(0), kEzVerb);
        master.runMainThreadTasks();
        play("master_from_part", chunkOf(master));
        manifest += "master_from_part sametail part_33\n";
    }
    played.host.timeInfo.tempo = 90.0;
    for (const RackCase& rack : racks) {
        const std::string name = std::string(rack.name) + "_" + std::to_string(kRizIzave) + "_90bpm";
        play(name, burstThrough(rack, kRizIzave));
        manifest += name + " echo 666.67\n";
    }
    played.host.timeInfo.tempo = 120.0;
    measureRenders(folder, manifest, "racks", std::to_string(int(kRate)) + " " + std::to_string(kBurstHold));

    played.changeRate(2.0f * kRate);
    const std::string fast = brastel::test::makeTempDir("module-racks-96k");
    std::string fastManifest;
    ASSERT_TRUE(played.restore(writer.write(racks[0], false, 0, {})));
    writeRaw(fast + "/dry.f32", played.note(127, 2 * kSettle, 2 * kBurstHold, 2 * kBurstTail));
    for (const RackCase& rack : racks) {
        const std::string name = std::string(rack.name) + "_" + std::to_string(kRizIzave);
        ASSERT_TRUE(played.restore(burstThrough(rack, kRizIzave)));
        writeRaw(fast + "/" + name + ".f32", played.note(127, 2 * kSettle, 2 * kBurstHold, 2 * kBurstTail));
        fastManifest += name + " echo\n";
    }
    measureRenders(fast, fastManifest, "racks", std::to_string(2 * int(kRate)) + " " + std::to_string(2 * kBurstHold));
}

// Effect presets the master reads into its racks' slots with "keep" leave
// a slot's first parameter as it was for the types that keep it, and take
// the preset's for the others; without it every type takes the preset's.
// The master's state goes to the module, and what the module saves, read
// back by another master, holds the first parameter the load left and the
// preset's second one, in the engine and the unit alike. The twenty slots
// of the master's five racks take twenty types at a time.
void keepTheFirstParameter()
{
    StateWriter writer;
    VexoDadudOzuduv& master = writer.master;
    OfflineModule played;
    ASSERT_TRUE(played.load()) << played.host.error();
    VexoDadudOzuduv reader;
    startPlaying(reader);
    reader.ensureInitialState(1);
    const std::string folder = brastel::test::makeTempDir("module-effect-keep");
    // Every type that keeps its first parameter, and two that do not.
    std::vector<int> types = {3, 5};
    for (int type = 1; type < kEffectTypeCount; ++type)
        if (EffectsRack::keepsFirstParameterOnLoad(type) == 1)
            types.push_back(type);
    ASSERT_GT(types.size(), 4u);
    constexpr int kSlotsPerRack = 4;
    constexpr int kSlots = MasterEngineBase::kRackCount * kSlotsPerRack;
    auto slotFirst = [](int slot) { return MasterEngineBase::kRackFirst[slot / kSlotsPerRack] + 17 * (slot % kSlotsPerRack); };
    for (size_t start = 0; start < types.size(); start += kSlots) {
        const size_t count = std::min(types.size() - start, size_t(kSlots));
        for (int slot = 0; slot < kSlots; ++slot)
            master.setParameter(slotFirst(slot), 0, 0, 0.0f);
        for (size_t slot = 0; slot < count; ++slot) {
            const int type = types[start + slot];
            const int first = slotFirst(int(slot));
            master.setParameter(first, 0, 0, indexToParameterValue(type));
            ASSERT_EQ(master.rack(int(slot) / kSlotsPerRack).getType(int(slot) % kSlotsPerRack), type);
            master.setParameter(first + 2, 0, 0, 0.25f);
            master.setParameter(first + 3, 0, 0, 0.75f);
            const std::string path = folder + "/" + std::to_string(type) + ".fxp_qdx";
            ASSERT_EQ(master.saveEffectPreset(path.c_str(), first), 1) << type;
        }
        for (int keep : {0, 1}) {
            for (size_t slot = 0; slot < count; ++slot) {
                const int first = slotFirst(int(slot));
                master.setParameter(first + 2, 0, 0, 0.5f);
                master.setParameter(first + 3, 0, 0, 0.5f);
                const std::string path = folder + "/" + std::to_string(types[start + slot]) + ".fxp_qdx";
                ASSERT_EQ(master.loadEffectPreset(path.c_str(), first, keep), 1);
            }
            master.runMainThreadTasks();
            ASSERT_TRUE(played.restore(chunkOf(master)));
            const std::string saved = played.state();
            ASSERT_FALSE(saved.empty());
            ASSERT_EQ(reader.setChunk(saved.data(), int(saved.size()), 0), 1);
            reader.runMainThreadTasks();
            for (size_t slot = 0; slot < count; ++slot) {
                const int type = types[start + slot];
                SCOPED_TRACE("type " + std::to_string(type) + ", keep " + std::to_string(keep));
                const int first = slotFirst(int(slot));
                EffectsRack& rack = reader.rack(int(slot) / kSlotsPerRack);
                const bool kept = keep == 1 && EffectsRack::keepsFirstParameterOnLoad(type) == 1;
                ASSERT_EQ(rack.getType(int(slot) % kSlotsPerRack), type);
                EXPECT_EQ(reader.getParameter(first + 2), kept ? 0.5f : 0.25f);
                EXPECT_EQ(reader.getParameter(first + 3), 0.75f);
                ASSERT_NE(rack.getUnit(int(slot) % kSlotsPerRack), nullptr);
                EXPECT_EQ(rack.getUnit(int(slot) % kSlotsPerRack)->getParameter(0), reader.getParameter(first + 2));
            }
        }
    }
}

constexpr int kOnsetSettle = 4800;  // 0.1 s with the key up: the last note has died away
constexpr int kOnsetFrames = 4096;

// The unit alone, with the parameters of the master's unit, over stereo
// interleaved input after as much silence as the module's unit had: its
// output, in the 32-frame steps the product's racks run in.
std::vector<float> unitAlone(int type, EffectUnit& written, const std::vector<float>& input)
{
    std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(type));
    unit->setSampleRate(kRate);
    unit->setBlockSize(128);
    for (int i = 0; i < 15; ++i)
        unit->setParameter(i, written.getParameter(i));
    unit->reset();
    const int frames = int(input.size() / 2);
    std::vector<float> left(size_t(kOnsetSettle + frames), 0.0f), right(left.size(), 0.0f);
    for (int i = 0; i < frames; ++i) {
        left[size_t(kOnsetSettle + i)] = input[size_t(2 * i)];
        right[size_t(kOnsetSettle + i)] = input[size_t(2 * i + 1)];
    }
    for (size_t done = 0; done < left.size(); done += 32) {
        float* channels[2] = {left.data() + done, right.data() + done};
        unit->processChannels(channels, channels, 32);
    }
    std::vector<float> out;
    for (int i = 0; i < frames; ++i) {
        out.push_back(left[size_t(kOnsetSettle + i)]);
        out.push_back(right[size_t(kOnsetSettle + i)]);
    }
    return out;
}

// In every rack, at host blocks of 100, 128 and 512 frames, the module's
// render of A3's onset through a unit is delayed against the empty slot's
// render by the unit's own latency and nothing more: it lines up with the
// unit alone over the empty slot's render, the unit alone answers a click
// its latency later (none for a flat equaliser, 12 samples for the pedal
// circuit, an amplifier's printed), and a flat equaliser's render lines up
// with the empty slot's. The returns of the part's aux rack and of master aux
// rack 1 come back in line with the part's direct sound.
void delayOnlyByTheUnitsOwnLatency()
{
    ASSERT_TRUE(installFactoryData());
    struct LatencyCase {
        int type;
        const char* samples;  // the unit's own latency, "-" where only printed
        const char* behindEmpty;  // against the empty slot's render, "-" where only printed
        bool linear;
    };
    // An amplifier's filters spread its answer over the samples around its
    // nominal 13, and a shaper's phase moves the tone's onset: their figures
    // against the empty slot are printed, not held.
    const LatencyCase cases[] = {{9, "0", "0", true}, {8, "0", "0", true}, {34, "12", "-", false}, {56, "-", "-", false}};
    const std::vector<RackCase> racks = productRacks();
    const std::string folder = brastel::test::makeTempDir("module-effect-latency");
    StateWriter writer;
    auto* part = static_cast<VexoEngine*>(writer.master.part(0));
    std::string manifest;
    // One state a rack and type, played at each host block.
    const std::vector<int> blocks = {100, 128, 512};
    OfflineModule played;
    ASSERT_TRUE(played.load()) << played.host.error();
    for (const RackCase& rack : racks) {
        const std::string rackName = rack.name;
        EffectsRack* effects = rackName == "layer"     ? part->layerRack(0)
                               : rackName == "part"    ? part->partRack(0)
                               : rackName == "partaux" ? part->partRack(1)
                               : rackName == "aux"     ? &writer.master.rack(1)
                                                       : &writer.master.rack(0);
        std::vector<std::vector<float>> empty(blocks.size());
        for (int type : {0, 9, 8, 34, 56}) {
            ASSERT_TRUE(played.restore(writer.write(rack, false, type, {})));
            ASSERT_EQ(effects->getType(0), type) << rackName;
            for (size_t b = 0; b < blocks.size(); ++b) {
                played.changeBlock(blocks[b]);
                const std::vector<float> onset = played.note(127, kOnsetSettle, kOnsetFrames, 0);
                const std::string stem = rackName + "_" + std::to_string(blocks[b]);
                if (type == 0) {
                    empty[b] = onset;
                    writeRaw(folder + "/" + stem + "_0.f32", onset);
                    continue;
                }
                const std::string name = stem + "_" + std::to_string(type);
                writeRaw(folder + "/" + name + ".f32", onset);
                ASSERT_NE(effects->getUnit(0), nullptr);
                writeRaw(folder + "/" + name + "_alone.f32", unitAlone(type, *effects->getUnit(0), empty[b]));
                std::vector<float> click(2 * kOnsetFrames, 0.0f);
                click[0] = click[1] = 0.5f;
                writeRaw(folder + "/" + name + "_click.f32", unitAlone(type, *effects->getUnit(0), click));
                // The layer's unit hears the layer before its level, hotter
                // than the empty slot's render, and the part aux rack's the
                // layer's send: only a linear unit sounds the same over
                // the empty slot's render there.
                const bool heardAsRendered = rackName != "layer" && rackName != "partaux";
                for (const LatencyCase& c : cases)
                    if (c.type == type)
                        manifest += name + " " + c.samples + " " + (c.linear || heardAsRendered ? "1" : "0") + " " +
                                    stem + "_0 " + c.behindEmpty + "\n";
            }
        }
    }
    for (int block : blocks)
        for (const char* aux : {"partaux", "aux"})
            manifest += std::string("align ") + aux + "_" + std::to_string(block) + "_0 part_" +
                        std::to_string(block) + "_0\n";
    measureRenders(folder, manifest, "latency", "");
}

} // namespace module_effect_types

// One test a rack, so that the shards of the suite share them out.
TEST(ModuleEffectTypes, EveryTypeInThePartRackPlaysAsItsKind) { module_effect_types::playEveryType("part"); }
TEST(ModuleEffectTypes, EveryTypeInTheLayerRackPlaysAsItsKind) { module_effect_types::playEveryType("layer"); }
TEST(ModuleEffectTypes, EveryTypeInThePartAuxRackPlaysAsItsKind) { module_effect_types::playEveryType("partaux"); }
TEST(ModuleEffectTypes, EveryTypeInTheMasterAuxRackPlaysAsItsKind) { module_effect_types::playEveryType("aux"); }
TEST(ModuleEffectTypes, EveryTypeInTheMasterRackPlaysAsItsKind) { module_effect_types::playEveryType("master"); }
TEST(ModuleEffectTypes, EveryRackRingsAndEchoesAtTheHostsTempo) { module_effect_types::playEveryRack(); }
TEST(ModuleEffectTypes, AnEffectPresetReadWithKeepLeavesTheFirstParameterInWhatTheModuleSaves)
{
    module_effect_types::keepTheFirstParameter();
}
TEST(ModuleEffectTypes, AUnitDelaysTheModulesSoundByItsOwnLatencyInEveryRackAtAnyHostBlock)
{
    module_effect_types::delayOnlyByTheUnitsOwnLatency();
}
