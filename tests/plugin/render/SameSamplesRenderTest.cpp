// One song and one state rendered many times by the command-line renderer
// through the module, at each sample rate: as fast as the machine allows (two
// renders at a time, so the other cores are busy too) and paced at real time,
// at host blocks of 1, 17, 128, 512 and 4096 frames. Every render equals the
// first sample for sample within 1e-5, as numpy reads the files; a render that
// does not names its first differing frame.
//
// The state plays what runs beside the notes: the built-in patch's envelopes
// and filter, LFO 1 running free at 6 Hz through a matrix row to the level of
// an EQ in layer A's rack, a modulation unit with a free-running sweep in the
// part's rack and a tempo-synchronised delay in the part's aux rack. The song
// holds a note under shorter ones, moves the modulation wheel, bends and
// presses the sustain pedal, each at a frame inside the host's blocks. The
// multi around it learns a controller to the part's share switch (whose layer
// copy the audio thread leaves to the main thread) and a program change to a
// patch loaded by name, and the song sends both: their results land at the
// frame the module names, whatever the block size and speed.
//
// A second song changes tempo and meter between the host's block boundaries
// while an arpeggiator on the host's song position plays a held chord over
// the same state: the renders at every block size equal the first too.
#include "../../master/EffectTypeCases.h"
#include "Arpeggiator.h"
#include "InputMapper.h"
#include "LibraryItemRef.h"
#include "MidiLearn.h"
#include "ModSourceTable.h"
#include "PathTexts.h"
#include "PreferenceStore.h"
#include "PartLfo.h"
#include "PartParameterLayout.h"
#include "ProductWriter.h"
#include "RenderCommands.h"
#include "RhLayeredSynth.h"
#include "SliceSequence.h"
#include "StringList.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Named apart: the test files of this folder compile as one unit.
namespace same_samples {

using brastel::test::makeTempDir;
using render_commands::runJoined;

constexpr int kRow = PartLayout::kMatrixFirst;
constexpr int kLfo1Centre = 2170;
constexpr int kLfo1Swing = 2171;
constexpr int kLfo1Rate = 2172;
constexpr int kLfo1Sync = 2179;
constexpr int kPartGain = 2499;
constexpr int kAuxReturn = 2505;
constexpr int kAuxSend = 2506;
constexpr int kGraphicEq7Band = 9;
constexpr int kSweepModulation = 22;
constexpr int kQuarterDelay = 26;
constexpr int kImpulseReverb = 53;
constexpr int kSlotParameters = 17;
constexpr int kLayerARackSlot = PartLayout::layerFirstIndex(0) + PartLayout::kLayerRackOffset;
constexpr int kPartRackSlot = PartLayout::partRackFirstIndex(0);
constexpr int kPartRackSecondSlot = kPartRackSlot + kSlotParameters;
constexpr int kPartAuxRackSlot = PartLayout::partRackFirstIndex(1);
// The type of the master rack's first slot, a parameter of the multi.
constexpr int kMasterRackSlot = 413;

// A unit's parameter k in the slot whose type parameter is `slot`.
int unitParameter(int slot, int k) { return slot + 2 + k; }

// The song, written by python3-mido at 120 bpm (480 ticks a quarter, 960
// ticks a second): about 0.45 s of notes and controllers. Unless argv 2 is
// "plain", controller 21 at tick 120 and program 5 at tick 230 reach the
// learns of the changing multi below (a rack's type change, a patch loaded by
// name), and a note at tick 380 plays the loaded patch.
constexpr const char kSong[] = R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
events = [
    (0, mido.Message('note_on', note=57, velocity=100)),
    (47, mido.Message('note_on', note=64, velocity=90)),
    (101, mido.Message('control_change', control=1, value=100)),
    (150, mido.Message('note_off', note=64, velocity=0)),
    (193, mido.Message('note_on', note=72, velocity=60)),
    (241, mido.Message('pitchwheel', pitch=2000)),
    (280, mido.Message('control_change', control=64, value=127)),
    (290, mido.Message('note_off', note=72, velocity=0)),
    (333, mido.Message('note_on', note=69, velocity=110)),
    (360, mido.Message('control_change', control=1, value=20)),
    (387, mido.Message('control_change', control=64, value=0)),
    (410, mido.Message('pitchwheel', pitch=0)),
    (431, mido.Message('note_off', note=69, velocity=0)),
    (433, mido.Message('note_off', note=57, velocity=0)),
]
if sys.argv[2:] != ['plain']:
    events += [
        (120, mido.Message('control_change', control=21, value=127)),
        (230, mido.Message('program_change', program=5)),
        (380, mido.Message('note_on', note=65, velocity=100)),
        (430, mido.Message('note_off', note=65, velocity=0)),
    ]
    events.sort(key=lambda e: e[0])
now = 0
for tick, message in events:
    t.append(message.copy(time=tick - now))
    now = tick
m.tracks.append(t)
m.save(sys.argv[1])
)";

// The song with changes, at 480 ticks a quarter: 120 bpm, 97 bpm from tick
// 1,013, 3/4 from tick 1,920 and 141 bpm from tick 2,731, none of them on a
// block boundary of any size rendered. A chord is held throughout (the
// arpeggiator plays it) and a note starts after each change.
constexpr const char kChangingSong[] = R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
events = [
    (0, mido.MetaMessage('set_tempo', tempo=500000)),
    (0, mido.MetaMessage('time_signature', numerator=4, denominator=4)),
    (0, mido.Message('note_on', note=60, velocity=100)),
    (0, mido.Message('note_on', note=64, velocity=100)),
    (0, mido.Message('note_on', note=67, velocity=100)),
    (1013, mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(97))),
    (1100, mido.Message('note_on', note=76, velocity=80)),
    (1500, mido.Message('note_off', note=76, velocity=0)),
    (1920, mido.MetaMessage('time_signature', numerator=3, denominator=4)),
    (2000, mido.Message('note_on', note=79, velocity=80)),
    (2731, mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(141))),
    (2800, mido.Message('note_off', note=79, velocity=0)),
    (2900, mido.Message('note_on', note=72, velocity=90)),
    (3500, mido.Message('note_off', note=72, velocity=0)),
    (3600, mido.Message('note_off', note=60, velocity=0)),
    (3600, mido.Message('note_off', note=64, velocity=0)),
    (3600, mido.Message('note_off', note=67, velocity=0)),
]
now = 0
for tick, message in events:
    t.append(message.copy(time=tick - now))
    now = tick
m.tracks.append(t)
m.save(sys.argv[1])
)";

// The renderer's 24-bit WAV files as numpy arrays of frames, for the
// comparison scripts below.
constexpr const char kReadWav[] = R"(
import sys, wave
import numpy as np
def read(path):
    w = wave.open(path)
    n, channels, width = w.getnframes(), w.getnchannels(), w.getsampwidth()
    raw = np.frombuffer(w.readframes(n), dtype=np.uint8).reshape(-1, channels, width)
    ints = raw[..., 0].astype(np.int32) | (raw[..., 1].astype(np.int32) << 8) | (raw[..., 2].astype(np.int32) << 16)
    return np.where(ints >= 1 << 23, ints - (1 << 24), ints) / float(1 << 23)
)";

// Compares each WAV file named after the first with it: one line per file
// (its name, the largest difference and the first frame differing by more
// than 1e-5, or "equal"), then "peak P" of the first and "equal N of M".
constexpr const char kCompare[] = R"(
first = read(sys.argv[1])
equal = 0
for path in sys.argv[2:]:
    x = read(path)
    name = path.rsplit('/', 1)[-1]
    if x.shape != first.shape:
        print('%s: %d frames, not %d' % (name, len(x), len(first)))
        continue
    d = np.abs(x - first).max(axis=1)
    far = np.flatnonzero(d > 1e-5)
    if len(far):
        print('%s: differs by up to %.6f from frame %d' % (name, d.max(), far[0]))
    else:
        equal += 1
        print('%s: equal (largest difference %.2g)' % (name, d.max()))
print('peak %.4f' % np.abs(first).max())
print('equal %d of %d' % (equal, len(sys.argv) - 2))
)";

// The built-in patch with the units and the row above, saved by the
// product's part as the product saves a patch.
void writeStatePatch(const std::string& bundle, const std::string& path)
{
    VexoDadudOzuduv writer;
    render_commands::startWriter(writer);
    auto* part = static_cast<VexoEngine*>(writer.part(0));
    const std::string builtIn = bundle + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
    ASSERT_EQ(part->loadPatchFile(builtIn.c_str(), "", part->patchLoadFlags()), 0);
    part->setParameter(kLayerARackSlot, 0, 0, indexToParameterValue(kGraphicEq7Band));
    part->setParameter(kPartRackSlot, 0, 0, indexToParameterValue(kSweepModulation));
    part->setParameter(kPartAuxRackSlot, 0, 0, indexToParameterValue(kQuarterDelay));
    part->setParameter(kPartRackSecondSlot, 0, 0, indexToParameterValue(kImpulseReverb));
    part->setParameter(kAuxSend, 0, 0, 0.6f);
    part->setParameter(kAuxReturn, 0, 0, 0.8f);
    // Room for the swing of the EQ's level: the render stays below full scale.
    part->setParameter(kPartGain, 0, 0, 0.2f);
    writer.runMainThreadTasks();
    ASSERT_EQ(parameterValueToIndex(part->getParameter(kLayerARackSlot)), kGraphicEq7Band);
    ASSERT_EQ(parameterValueToIndex(part->getParameter(kPartRackSlot)), kSweepModulation);
    ASSERT_EQ(parameterValueToIndex(part->getParameter(kPartAuxRackSlot)), kQuarterDelay);
    ASSERT_EQ(parameterValueToIndex(part->getParameter(kPartRackSecondSlot)), kImpulseReverb);
    // Half wet with the sweep running free; the echo a quarter note late.
    part->setParameter(unitParameter(kPartRackSlot, 0), 0, 0, 0.5f);
    part->setParameter(unitParameter(kPartRackSlot, 3), 0, 0, 0.0f);
    part->setParameter(unitParameter(kPartAuxRackSlot, 4), 0, 0, indexToParameterValue(2));
    // The reverb's first impulse file, which the pool reads after each restore.
    part->setParameter(unitParameter(kPartRackSecondSlot, 2), 0, 0, effect_type_cases::kFirstFile);
    part->setParameter(kLfo1Centre, 0, 0, 0.5f);
    part->setParameter(kLfo1Swing, 0, 0, 1.0f);
    part->setParameter(kLfo1Sync, 0, 0, 0.0f);
    part->setParameter(kLfo1Rate, 0, 0, 0.5f);
    char rate[64] = {};
    part->getParameterDisplay(kLfo1Rate, rate, part->getParameter(kLfo1Rate));
    EXPECT_STREQ(rate, "6.00 Hz");
    writer.runMainThreadTasks();
    // Row 0: LFO 1 to the level of the EQ in layer A's rack.
    StringList names, targets;
    ASSERT_EQ(part->listRackTargets(0, names, targets), 1);
    std::string target;
    for (int i = 0; i < names.count(); ++i)
        if (std::strstr(names.textAt(i), " - Output"))
            target = targets.textAt(i);
    ASSERT_FALSE(target.empty()) << "layer A's rack lists the EQ's output";
    const ModSourceTable& table = part->modulationTable();
    const int from = table.indexOfModulator(&part->lfo(0)->output);
    const int to = table.findEntryByName(target.c_str(), 0);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    part->setParameter(kRow, 0, 0, indexToParameterValue(from + 1));
    part->setParameter(kRow + 1, 0, 0, indexToParameterValue(to + 1));
    part->setParameter(kRow + 3, 0, 0, 0.12f);
    writer.runMainThreadTasks();
    ASSERT_EQ(part->savePatchFile(path.c_str(), nullptr, nullptr, 0), 1);
}

// The state above with layer A's arpeggiator on: a quarter-beat clock whose
// phase follows the host's song position, over eight steps a quarter beat
// apart, each sounding for half its step.
void writeArpeggiatedStatePatch(const std::string& bundle, const std::string& path)
{
    const std::string plain = path + ".plain.prt_brs";
    writeStatePatch(bundle, plain);
    if (::testing::Test::HasFatalFailure())
        return;
    VexoDadudOzuduv writer;
    render_commands::startWriter(writer);
    auto* part = static_cast<VexoEngine*>(writer.part(0));
    ASSERT_EQ(part->loadPatchFile(plain.c_str(), "", part->patchLoadFlags()), 0);
    constexpr int kSteps = 8;
    constexpr int kTicksPerQuarter = 960;
    SliceSequence sequence(1);
    sequence.steps.clear();
    sequence.ticksPerQuarter = static_cast<float>(kTicksPerQuarter);
    const int step = kTicksPerQuarter / 4;
    for (int i = 0; i < kSteps; ++i) {
        SliceSequenceStep s;
        s.init(i * step, i * step + step / 2, 0, 100, -1);
        sequence.appendStep(&s);
    }
    SliceSequenceStep marker;
    marker.init(kSteps * step, 0, -1, 127, -1);
    sequence.appendStep(&marker);
    part->setParameter(RhLayeredSynth::kArpOnOff, 0, 0, 1.0f);
    part->setParameter(RhLayeredSynth::kArpClock, 0, 0, indexToParameterValue(4));
    part->setParameter(RhLayeredSynth::kArpSpan, 0, 0, indexToParameterValue(kSteps));
    part->setParameter(RhLayeredSynth::kArpPlay, 0, 0, indexToParameterValue(0));
    part->setParameter(RhLayeredSynth::kArpSpeed, 0, 0, 0.5f);
    part->setParameter(RhLayeredSynth::kArpPhase, 0, 0, indexToParameterValue(1));
    Arpeggiator* arp = part->arpeggiator();
    ASSERT_NE(arp, nullptr);
    arp->setPatternSteps(sequence, true, false);
    writer.runMainThreadTasks();
    ASSERT_EQ(part->savePatchFile(path.c_str(), nullptr, nullptr, 0), 1);
}

// Renders per block size and pass. The sanitizer builds run a few of each
// (a render there costs some seconds of start-up); the other builds run the
// whole table of 20.
// BRASTEL_SAME_SAMPLES_RENDERS=N runs N of each, fast and paced, in any
// build (the whole table by hand: 20).
#if defined(BRASTEL_ASAN) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kFastRenders = 2;
constexpr int kPacedRenders = 1;
constexpr int kChangingSongRenders = 1;
#else
constexpr int kFastRenders = 20;
constexpr int kPacedRenders = 20;
constexpr int kChangingSongRenders = 3;
#endif
int rendersOrAsked(int renders)
{
    const char* asked = std::getenv("BRASTEL_SAME_SAMPLES_RENDERS");
    const int n = asked ? std::atoi(asked) : 0;
    return n > 0 ? n : renders;
}
const int kBlocks[] = {1, 17, 128, 512, 4096};

struct SameSamples : ::testing::TestWithParam<int> {};

// Renders `song` with `state` (the renderer's --patch or --multi option and
// its file) at `rate`: first at 512 frames, then `fast`
// times at each block size two at a time, then `paced` times at each block
// size in real time; compares them all with the first as numpy reads them,
// prints the comparison and expects every one equal and the song to sound.
// `first`, when given, is a render made already by the same command at 512
// frames: it stands for the first render instead of a new one.
void expectSameRenders(const std::string& dir, const std::string& state, const std::string& song, int rate,
                       int fast, int paced, const std::string& first = std::string())
{
    const std::string python = brastel::test::systemPython();
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/compare.py", std::string(kReadWav) + kCompare));
    // One shell script: the fast renders two at a time, the paced ones all
    // of a block size at once (they mostly wait for the clock). A failed
    // render names its file.
    const std::string render = std::string("timeout 900 ") + BRASTEL_RENDERER + " --module '" + BRASTEL_MODULE + "' " +
                               state + " --rate " + std::to_string(rate) + " --tail 0.15 ";
    std::string script = "cd '" + dir + "'\n";
    std::vector<std::string> files;
    auto add = [&](const std::string& name, int block, bool realTime) {
        files.push_back(name);
        script += render + "--block " + std::to_string(block) + (realTime ? " --real-time" : "") + " '" + song +
                  "' " + name + " >/dev/null 2>" + name + ".err || { echo \"render failed: " + name + "\"; cat " +
                  name + ".err; } &\n";
    };
    // The first render, at 512 frames, is the one the others are measured by.
    if (first.empty()) {
        add("fast-512-0.wav", 512, false);
        script += "wait\n";
    } else {
        files.push_back("fast-512-0.wav");
        script += "cp '" + first + "' fast-512-0.wav || echo \"render failed: " + first + "\"\n";
    }
    for (int i = 0; i < fast; ++i)
        for (const int block : kBlocks) {
            if (block == 512 && i == 0)
                continue;
            add("fast-" + std::to_string(block) + "-" + std::to_string(i) + ".wav", block, false);
            if (files.size() % 2 == 1)
                script += "wait\n";
        }
    script += "wait\n";
    for (const int block : kBlocks) {
        if (paced < 1)
            break;
        for (int j = 0; j < paced; ++j)
            add("paced-" + std::to_string(block) + "-" + std::to_string(j) + ".wav", block, true);
        script += "wait\n";
    }
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/renders.sh", script));
    int status = -1;
    std::string said = runJoined("bash '" + dir + "/renders.sh'", &status);
    ASSERT_EQ(status, 0) << said;
    ASSERT_EQ(said.find("render failed"), std::string::npos) << said;

    std::string compare = python + " '" + dir + "/compare.py'";
    for (const std::string& f : files)
        compare += " '" + dir + "/" + f + "'";
    said = runJoined(compare, &status);
    ASSERT_EQ(status, 0) << said;
    std::printf("%d Hz, %d renders against the first:\n%s\n", rate, int(files.size()) - 1, said.c_str());
    const int others = int(files.size()) - 1;
    EXPECT_NE(said.find("equal " + std::to_string(others) + " of " + std::to_string(others)), std::string::npos)
        << said;
    double peak = 0.0;
    const size_t at = said.find("peak ");
    ASSERT_NE(at, std::string::npos) << said;
    std::sscanf(said.c_str() + at, "peak %lf", &peak);
    EXPECT_GT(peak, 0.05) << "the song sounds";
    EXPECT_LT(peak, 0.99) << "below full scale, where clipping would hide differences";
    runJoined("rm -f '" + dir + "'/*.wav");
}

// A held note whose part level a learned controller (20, any channel) turns
// down at tick 700 and up at tick 1,500, at 480 ticks a quarter and 120 bpm;
// with "plain" the same song without the controllers.
constexpr const char kLearnedSong[] = R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
events = [(0, mido.Message('note_on', note=57, velocity=100))]
if sys.argv[2] != 'plain':
    events += [(700, mido.Message('control_change', control=20, value=12)),
               (1500, mido.Message('control_change', control=20, value=127))]
events += [(2000, mido.Message('note_off', note=57, velocity=0))]
now = 0
for tick, message in events:
    t.append(message.copy(time=tick - now))
    now = tick
m.tracks.append(t)
m.save(sys.argv[1])
)";

// Reads two WAV files: with and without the controllers. For each
// controller's frame f (argv 3 on: the frames), the step that holds it starts
// at s = f // 128 and sounds s + 128 frames later (the module's latency of
// one step): prints the frame where the files first part ("first F"), the
// step start the first controller predicts ("expected E"), the largest
// difference before it and the level ratio over the step after it
// ("before B ratio R").
constexpr const char kLearnedCompare[] = R"(
learned, plain = read(sys.argv[1]), read(sys.argv[2])
frame = int(sys.argv[3])
expected = frame // 128 * 128 + 128
d = np.abs(learned - plain).max(axis=1)
far = np.flatnonzero(d > 1e-5)
first = far[0] if len(far) else -1
rms = lambda x: np.sqrt(np.mean(x * x))
ratio = rms(learned[expected:expected + 2048]) / rms(plain[expected:expected + 2048])
print('first %d expected %d before %.3g ratio %.3f' % (first, expected, d[:expected].max(), ratio))
)";

// The product's default multi in `writer` with the built-in patch on part 1
// at part gain `gain`, learns taking every channel; answers part 1, or null
// after a failure.
VexoEngine* startBuiltInMulti(VexoDadudOzuduv& writer, const std::string& bundle, float gain)
{
    render_commands::startWriter(writer);
    writer.ensureInitialState(1);
    auto* part = static_cast<VexoEngine*>(writer.part(0));
    const std::string builtIn = bundle + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
    if (part->loadPatchFile(builtIn.c_str(), "", part->patchLoadFlags()) != 0) {
        ADD_FAILURE() << "cannot load " << builtIn;
        return nullptr;
    }
    part->setParameter(kPartGain, 0, 0, gain);
    writer.setParameter(1 + InputMapper::kMapMode, 0, 0, 0.0f);
    writer.runMainThreadTasks();
    return part;
}

// The multi `writer` holds, as the product saves it, into `path`.
void saveMulti(VexoDadudOzuduv& writer, const std::string& path)
{
    writer.runMainThreadTasks();
    void* data = nullptr;
    const int size = writer.getChunk(&data, 0);
    ASSERT_GT(size, 1);
    ASSERT_TRUE(brastel::test::writeFileBytes(path, std::string(static_cast<const char*>(data), size_t(size - 1))));
}

// The built-in multi above with controller 20 on any channel learned to part
// 1's level. The part's own gain is low enough that the level's knob at full
// stays below full scale.
void writeLearnedMulti(const std::string& bundle, const std::string& path)
{
    constexpr int kPartOneLevel = 112;
    VexoDadudOzuduv writer;
    ASSERT_NE(startBuiltInMulti(writer, bundle, 0.2f), nullptr);
    ASSERT_NE(writer.addLearn(kPartOneLevel, kLearnKindController, 20, -1, 0, 0, 1, 0, nullptr, 0, 0), nullptr);
    saveMulti(writer, path);
}

// The renderer reads a multi's learns only where the preference lets a multi
// bring them; it is put back as it was when the test ends. The plug-in keeps
// its settings in the product's user settings file; this process goes back to
// its own settings afterwards.
struct LearnPreference {
    VexoDadudOzuduv master;
    bool was = false;
    LearnPreference()
    {
        SimpleString path;
        VexoProduct::getProductDataFolder(path);
        appendPathComponent(path, "Defaults");
        appendPathComponent(path, "User Settings.xml");
        PreferenceStore::initialize(&path);
        was = master.isLoadMidiLearnEnabled();
        master.setLoadMidiLearnEnabled(1);
    }
    ~LearnPreference()
    {
        master.setLoadMidiLearnEnabled(was ? 1 : 0);
        PreferenceStore::initialize(nullptr);
    }
};

// The built-in multi above, its patch (louder) saved as "Other" in the user's
// library "Alpha" of the product's patch folder, with `statePatch` then on
// part 1, controller 21 on any channel learned to the part's share switch
// (whose copy of layer A's places to layer B waits for the main thread) and
// program 5 learned to load "Other" into part 1.
void writeChangingMulti(const std::string& bundle, const std::string& statePatch, const std::string& path)
{
    VexoDadudOzuduv writer;
    VexoEngine* part = startBuiltInMulti(writer, bundle, 0.3f);
    ASSERT_NE(part, nullptr);
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    const std::string library = std::string(data.text()) + "/Settings Library/Patches/Alpha";
    brastel::test::makeFolders(library);
    ASSERT_EQ(part->savePatchFile((library + "/Other.prt_brs").c_str(), nullptr, nullptr, 0), 1) << library;
    ASSERT_EQ(part->loadPatchFile(statePatch.c_str(), "", part->patchLoadFlags()), 0);
    writer.runMainThreadTasks();
    ASSERT_EQ(part->getParameter(RhLayeredSynth::kShare), 0.0f);
    ASSERT_NE(writer.addLearn(writer.partParameterBase(0) + RhLayeredSynth::kShare, kLearnKindController, 21, -1, 0, 0,
                              1, 0, nullptr, 0, 0),
              nullptr);
    LibraryItemRef other;
    other.setName("Other");
    other.library.assign("Alpha");
    ASSERT_NE(writer.addLearn(kLearnPatchTargetBase, kLearnKindProgram, 5, -1, 0, 0, 1, 0, &other, 0, 0), nullptr);
    saveMulti(writer, path);
}

} // namespace same_samples

using same_samples::SameSamples;

// A learned controller changes its target at the start of the step that
// holds the controller's frame, where the parts take their own events, at
// every block size: not at the start of the host block that brought it.
TEST(SameSamplesWithLearns, ALearnedControllerActsAtTheStepOfItsFrameAtEveryBlockSize)
{
    using namespace same_samples;
    const std::string bundle = render_commands::installedProductBundle();
    ASSERT_FALSE(bundle.empty());
    const std::string dir = makeTempDir("samesampleslearn");
    const std::string python = brastel::test::systemPython();
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/song.py", kLearnedSong));
    for (const char* form : {"learned", "plain"}) {
        int status = -1;
        const std::string said =
            runJoined(python + " '" + dir + "/song.py' '" + dir + "/" + form + ".mid' " + form, &status);
        ASSERT_EQ(status, 0) << said;
    }
    const std::string multi = dir + "/Learned.mlt_brs";
    writeLearnedMulti(bundle, multi);
    if (HasFatalFailure())
        return;
    const LearnPreference preference;
    constexpr int kRate = 44100;
    // Tick 700 at 960 ticks a second: frame 32,156 (step 251 from frame
    // 32,128); a 4,096-frame block brings it at frame 28,672, a 512-frame
    // one at 31,744.
    const int frame = 700 * kRate / 960;
    const std::string render = std::string("timeout 600 ") + BRASTEL_RENDERER + " --module '" + BRASTEL_MODULE +
                               "' --multi '" + multi + "' --rate " + std::to_string(kRate) + " --tail 0.1 ";
    int status = -1;
    std::string said =
        runJoined(render + "--block 512 '" + dir + "/plain.mid' '" + dir + "/plain.wav'", &status);
    ASSERT_EQ(status, 0) << said;
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/compare.py", std::string(kReadWav) + kLearnedCompare));
    for (const int block : kBlocks) {
        SCOPED_TRACE(block);
        const std::string wav = dir + "/learned-" + std::to_string(block) + ".wav";
        said = runJoined(render + "--block " + std::to_string(block) + " '" + dir + "/learned.mid' '" + wav + "'",
                         &status);
        ASSERT_EQ(status, 0) << said;
        said = runJoined(python + " '" + dir + "/compare.py' '" + wav + "' '" + dir + "/plain.wav' " +
                             std::to_string(frame),
                         &status);
        ASSERT_EQ(status, 0) << said;
        std::printf("block %d: %s\n", block, said.c_str());
        int first = -2, expected = -1;
        double before = 1.0, ratio = 1.0;
        ASSERT_EQ(std::sscanf(said.c_str(), "first %d expected %d before %lf ratio %lf", &first, &expected, &before,
                              &ratio),
                  4)
            << said;
        // The level drops at the step's first frame: the sample there may lie
        // near a zero crossing, so the first difference is allowed a few
        // frames into the step, never before it.
        EXPECT_LT(before, 1e-5) << "nothing changes before the step of the controller's frame";
        EXPECT_GE(first, expected);
        EXPECT_LT(first, expected + 8);
        EXPECT_LT(ratio, 0.5) << "the learned level turned the part down";
    }
    // Every block size gives the 512-frame render's samples.
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/compare-all.py", std::string(kReadWav) + kCompare));
    std::string all = python + " '" + dir + "/compare-all.py' '" + dir + "/learned-512.wav'";
    for (const int block : kBlocks)
        if (block != 512)
            all += " '" + dir + "/learned-" + std::to_string(block) + ".wav'";
    said = runJoined(all, &status);
    ASSERT_EQ(status, 0) << said;
    std::printf("%s\n", said.c_str());
    EXPECT_NE(said.find("equal 4 of 4"), std::string::npos) << said;
}

TEST_P(SameSamples, EveryRenderAtEveryBlockSizeFastOrPacedGivesTheFirstOnesSamples)
{
    using namespace same_samples;
    const int rate = GetParam();
    const std::string bundle = render_commands::installedProductBundle();
    ASSERT_FALSE(bundle.empty());
    const std::string dir = makeTempDir("samesamples");
    const std::string python = brastel::test::systemPython();
    const std::string song = dir + "/song.mid";
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/song.py", kSong));
    int status = -1;
    std::string said = runJoined(python + " '" + dir + "/song.py' '" + song + "'", &status);
    ASSERT_EQ(status, 0) << said;
    effect_type_cases::writeImpulseFiles();
    if (HasFatalFailure())
        return;
    const std::string patch = dir + "/State.prt_brs";
    writeStatePatch(bundle, patch);
    if (HasFatalFailure())
        return;
    const std::string multi = dir + "/Changing.mlt_brs";
    writeChangingMulti(bundle, patch, multi);
    if (HasFatalFailure())
        return;
    const LearnPreference preference;

    // The controller and the program change are heard: the song without
    // them renders the same samples up to the controller's frame, and other
    // ones after it.
    said = runJoined(python + " '" + dir + "/song.py' '" + dir + "/plain.mid' plain", &status);
    ASSERT_EQ(status, 0) << said;
    const std::string render = std::string("timeout 600 ") + BRASTEL_RENDERER + " --module '" + BRASTEL_MODULE +
                               "' --multi '" + multi + "' --rate " + std::to_string(rate) + " --tail 0.15 --block 512 ";
    for (const char* form : {"plain", "song"}) {
        said = runJoined(render + "'" + dir + "/" + form + ".mid' '" + dir + "/heard-" + form + ".wav'", &status);
        ASSERT_EQ(status, 0) << said;
    }
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/heard.py", std::string(kReadWav) + kCompare));
    said = runJoined(python + " '" + dir + "/heard.py' '" + dir + "/heard-plain.wav' '" + dir + "/heard-song.wav'",
                     &status);
    ASSERT_EQ(status, 0) << said;
    std::printf("%d Hz, the song against the one without the changes: %s\n", rate, said.c_str());
    double largest = 0.0;
    long from = -1;
    const size_t differs = said.find("differs by up to ");
    ASSERT_NE(differs, std::string::npos) << said;
    ASSERT_EQ(std::sscanf(said.c_str() + differs, "differs by up to %lf from frame %ld", &largest, &from), 2) << said;
    EXPECT_GT(largest, 0.01) << said;
    EXPECT_GE(from, 120L * rate / 960) << "nothing changes before the controller's frame";

    // The song's render above is the first render of the table: the same
    // command at 512 frames.
    expectSameRenders(dir, "--multi '" + multi + "'", song, rate, rendersOrAsked(kFastRenders),
                      rendersOrAsked(kPacedRenders), dir + "/heard-song.wav");
}

// The song whose tempo and meter change inside the host's blocks, with the
// arpeggiator placing its steps by the song position: every block size gives
// the first render's samples. (The renderer starts a block at each change, as
// a host that bounces does.)
TEST(SameSamplesWithChanges, TempoAndMeterChangesUnderAnArpeggiatorGiveTheSameSamplesAtEveryBlockSize)
{
    using namespace same_samples;
    const std::string bundle = render_commands::installedProductBundle();
    ASSERT_FALSE(bundle.empty());
    const std::string dir = makeTempDir("samesampleschanges");
    const std::string song = dir + "/changes.mid";
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/song.py", kChangingSong));
    int status = -1;
    const std::string said =
        runJoined(brastel::test::systemPython() + " '" + dir + "/song.py' '" + song + "'", &status);
    ASSERT_EQ(status, 0) << said;
    effect_type_cases::writeImpulseFiles();
    if (HasFatalFailure())
        return;
    const std::string patch = dir + "/Arpeggiated.prt_brs";
    writeArpeggiatedStatePatch(bundle, patch);
    if (HasFatalFailure())
        return;
    expectSameRenders(dir, "--patch '" + patch + "'", song, 44100, kChangingSongRenders, 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, SameSamples, ::testing::Values(44100, 48000, 96000, 192000),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });
