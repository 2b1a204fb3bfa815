// Every effect type in a part's rack, played by the module a host loads
// through its entry point: the product's master in this process
// sets the type, its settings and the rack's routing, and its state goes to
// the module as a host restores one. The module plays A3 and numpy holds
// each type to its kind's marks against the empty slot's render; the
// module's own state restored into a second instance plays the same.
#include "../master/EffectTypeCases.h"
#include "../master/VexoMasterAudio.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "VexoDadudOzuduv.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Named apart: the test files of this folder compile as one unit.
namespace module_effect_types {

using namespace effect_type_cases;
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
bool installFactoryData()
{
    std::string said;
    return runCommand("bash '" + sourcePath("tools/install-data") + "' '" + bundleFolder() + "' 2>&1", &said) == 0;
}

// The module through its entry point in a host that renders offline, in
// blocks of 512 frames at 48 kHz, calling idle after every block as a
// host's main thread would between them.
class OfflineModule {
public:
    bool load()
    {
        if (!host.load(kModulePath.c_str()))
            return false;
        host.startPlaying(kRate, kBlock);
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

    std::string state()
    {
        void* data = nullptr;
        const VstIntPtr size = host.dispatch(kPluginGetChunk, 0, 0, &data);
        return data && size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : "";
    }

    // Half a second of blocks with idle calls and pauses: the module's
    // pool reads the impulse files its units chose.
    void letImpulsesLoad()
    {
        for (int i = 0; i < 25; ++i) {
            block();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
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
    void block()
    {
        host.processReplacing(nullptr, outputs_, kBlock);
        host.dispatch(kPluginIdle);
    }
    void run(int frames, std::vector<float>* keep)
    {
        for (int done = 0; done < frames; done += kBlock) {
            block();
            const int n = std::min(kBlock, frames - done);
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
    std::string write(const RackCase& rack, bool triangle, int type, const std::vector<std::pair<int, float>>& settings)
    {
        clearRacks(master, productRacks());
        loadTone(triangle);
        for (const auto& p : rack.setup)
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

} // namespace module_effect_types

TEST(ModuleEffectTypes, EveryTypeInThePartRackPlaysAsItsKind) { module_effect_types::playEveryType("part"); }
