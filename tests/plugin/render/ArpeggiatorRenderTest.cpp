// A patch with an arpeggiator pattern, saved by the product's own part,
// rendered by the command-line renderer and by a host that renders on its
// main thread as offline bounces do: every step sounds at its time, nothing
// hangs, and two renders give the same bytes. Onsets are measured by numpy.
#include "Arpeggiator.h"
#include "RenderCommands.h"
#include "InputMapper.h"
#include "RenderState.h"
#include "RhLayeredSynth.h"
#include "SliceSequence.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "HostChord.h"
#include "ProductWriter.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Named apart: the test files of this folder compile as one unit.
namespace arpeggiator_render {

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;

constexpr int kTicksPerQuarter = 960;
constexpr int kSteps = 8;
constexpr double kStepSeconds = 0.125;  // a quarter beat at 120 BPM
constexpr double kHeldSeconds = 4.0;

using render_commands::runJoined;

std::string python() { return brastel::test::systemPython(); }

std::string hexValue(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// Steps a quarter beat apart, each sounding for half its step.
SliceSequence quarterBeatSteps(int count = kSteps)
{
    SliceSequence sequence(1);
    sequence.steps.clear();
    sequence.ticksPerQuarter = static_cast<float>(kTicksPerQuarter);
    const int step = kTicksPerQuarter / 4;
    for (int i = 0; i < count; ++i) {
        SliceSequenceStep s;
        s.init(i * step, i * step + step / 2, 0, 100, -1);
        sequence.appendStep(&s);
    }
    SliceSequenceStep marker;
    marker.init(count * step, 0, -1, 127, -1);
    sequence.appendStep(&marker);
    return sequence;
}

// Writes, through the product's part, a patch whose layer A plays a sine
// with its amplitude envelope on, driven by an arpeggiator of eight steps
// on a quarter-beat clock spanning all eight.
bool writeArpeggiatorPatch(const std::string& path, int steps = kSteps, int phase = 0)
{
    const std::string dir = makeTempDir("arpsource");
    const std::string voice = dir + "/Voice.prt_brs";
    const std::string text =
        "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
        "<VexoPart >\n<SynthEngine >\n<SYNTHENG Vers=\"25\" gain=\"3f400000\" poly=\"3f800000\" >\n<VOICE >\n"
        "<OSC type=\"" + hexValue(indexToParameterValue(1)) + "\" level=\"3f400000\" reptch=\"" + hexValue(1.0f) +
        "\" semi=\"" + hexValue(indexToParameterValue(24)) + "\" oct=\"" + hexValue(indexToParameterValue(2)) +
        "\" hrdsnc=\"" + hexValue(1.0f) +
        "\" >\n</OSC>\n "
        // Full level at once, then 20 ms of release: each step has faded before the next
        // one starts, so the chord's notes never overlap into beats.
        "<AENV c=\"2\" >\n<p l=\"3f800000\" t=\"00000000\" s=\"0\" c=\"3f800000\" >\n</p>\n"
        "<p l=\"00000000\" t=\"" + hexValue(0.0002f) + "\" s=\"0\" c=\"3f800000\" >\n</p>\n</AENV>\n "
        "<AENVPARAMS onOff=\"3f800000\" >\n</AENVPARAMS>\n"
        " </VOICE>\n </SYNTHENG>\n </SynthEngine>\n </VexoPart>\n";
    if (!brastel::test::writeFileBytes(voice, text))
        return false;
    VexoDadudOzuduv writer;
    render_commands::startWriter(writer);
    auto* part = static_cast<VexoEngine*>(writer.part(0));
    if (part->loadPatchFile(voice.c_str(), "", part->patchLoadFlags()) != 0)
        return false;
    part->setParameter(RhLayeredSynth::kArpOnOff, 0, 0, 1.0f);
    part->setParameter(RhLayeredSynth::kArpClock, 0, 0, indexToParameterValue(4));  // a quarter beat
    part->setParameter(RhLayeredSynth::kArpSpan, 0, 0, indexToParameterValue(steps));
    part->setParameter(RhLayeredSynth::kArpPlay, 0, 0, indexToParameterValue(0));
    part->setParameter(RhLayeredSynth::kArpSpeed, 0, 0, 0.5f);  // the song's own rate
    part->setParameter(RhLayeredSynth::kArpPhase, 0, 0, indexToParameterValue(phase));
    Arpeggiator* arp = part->arpeggiator();
    if (!arp)
        return false;
    arp->setPatternSteps(quarterBeatSteps(steps), true, false);
    writer.runMainThreadTasks();
    return part->savePatchFile(path.c_str(), nullptr, nullptr, 0) == 1;
}

// Onset times (s) of a WAV's left channel, or of a raw float file at a rate:
// where the amplitude envelope rises through 55 % of its peak after falling
// below 45 %.
const char kOnsets[] = R"(
import json, sys, wave
import numpy as np
path = sys.argv[1]
if path.endswith('.wav'):
    w = wave.open(path)
    rate, n, width, channels = w.getframerate(), w.getnframes(), w.getsampwidth(), w.getnchannels()
    raw = np.frombuffer(w.readframes(n), dtype=np.uint8).reshape(-1, channels, width)[:, 0, :]
    ints = (raw[:, 0].astype(np.int32) | (raw[:, 1].astype(np.int32) << 8) | (raw[:, 2].astype(np.int32) << 16))
    x = np.where(ints >= 1 << 23, ints - (1 << 24), ints) / float(1 << 23)
else:
    rate = float(sys.argv[2])
    x = np.fromfile(path, dtype=np.float32).astype(np.float64)
# The amplitude envelope: the analytic signal's magnitude, smoothed over 1 ms.
spectrum = np.fft.fft(x)
h = np.zeros(len(x))
h[0] = 1
h[1:(len(x) + 1) // 2] = 2
if len(x) % 2 == 0:
    h[len(x) // 2] = 1
env = np.abs(np.fft.ifft(spectrum * h))
k = max(1, int(rate * 0.001))
env = np.convolve(env, np.ones(k) / k, mode='same')
peak = env.max() if env.size else 0.0
high, low = 0.55 * peak, 0.45 * peak
# Rises through the upper level, each kept only after the envelope fell
# below the lower one.
kept = []
for i in np.flatnonzero((env[1:] > high) & (env[:-1] <= high)) + 1:
    if not kept or (env[kept[-1]:i] < low).any():
        kept.append(i)
print(json.dumps([round(i / rate, 6) for i in kept]))
)";

std::vector<double> onsets(const std::string& dir, const std::string& file, double rate = 44100.0)
{
    brastel::test::writeFileBytes(dir + "/onsets.py", kOnsets);
    return brastel::test::numbersInList(
        runJoined(python() + " '" + dir + "/onsets.py' '" + file + "' " + std::to_string(rate)));
}

// A chord (A3, C4, E4) held for four seconds at 120 BPM, written by python3-mido.
const char kChord[] = R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
for k in (57, 60, 64):
    t.append(mido.Message('note_on', note=k, velocity=100, time=0))
for i, k in enumerate((57, 60, 64)):
    t.append(mido.Message('note_off', note=k, velocity=0, time=3840 if i == 0 else 0))
m.tracks.append(t)
m.save(sys.argv[1])
)";

// Every step sounds: a chord of four seconds gives 32 onsets, the first at
// once, each 125 ms after the one before (to the frame; the estimate of the
// onsets themselves keeps within a tenth of a millisecond).
void expectSteps(const std::vector<double>& found, double latency)
{
    ASSERT_NEAR(static_cast<double>(found.size()), kHeldSeconds / kStepSeconds, 1.0);
    EXPECT_LT(found.front() - latency, 0.025);
    for (size_t i = 1; i < found.size(); ++i)
        EXPECT_NEAR(found[i] - found[i - 1], kStepSeconds, 0.0001) << "step " << i;
    EXPECT_NEAR((found.back() - found.front()) / static_cast<double>(found.size() - 1), kStepSeconds, 0.0005);
}

struct ArpeggiatorRender : ::testing::Test {
    void SetUp() override
    {
        // The renderer plays the patch in the installed default multi.
        ASSERT_FALSE(render_commands::installedProductBundle().empty());
        dir = makeTempDir("arprender");
        patch = dir + "/Arp.prt_brs";
        ASSERT_TRUE(writeArpeggiatorPatch(patch));
        song = dir + "/chord.mid";
        brastel::test::writeFileBytes(dir + "/chord.py", kChord);
        int status = -1;
        const std::string said = runJoined(python() + " '" + dir + "/chord.py' '" + song + "'", &status);
        ASSERT_EQ(status, 0) << said;
    }
    std::string dir, patch, song;
};

} // namespace arpeggiator_render

using arpeggiator_render::ArpeggiatorRender;

TEST_F(ArpeggiatorRender, TheRendererPlaysEveryStepAtItsTimeAndAlikeTwice)
{
    using namespace arpeggiator_render;
    const std::string module = BRASTEL_MODULE;
    const std::string command = std::string("timeout 600 ") + BRASTEL_RENDERER + " --module '" + module +
                                "' --patch '" + patch + "' --tail 0.5 '" + song + "' ";
    int first = -1, second = -1;
    const std::string said = runJoined(command + "'" + dir + "/a.wav'", &first);
    ASSERT_EQ(first, 0) << said;
    expectSteps(onsets(dir, dir + "/a.wav"), 32.0 / 44100.0);
    runJoined(command + "'" + dir + "/b.wav'", &second);
    ASSERT_EQ(second, 0);
    const std::string a = brastel::test::readFileBytes(dir + "/a.wav");
    EXPECT_GT(a.size(), 44100u * 6u * 4u);
    EXPECT_TRUE(a == brastel::test::readFileBytes(dir + "/b.wav"));
}

// A host bouncing offline renders on its main thread: the same steps, no hang.
TEST_F(ArpeggiatorRender, AHostRenderingOnItsMainThreadPlaysEveryStep)
{
    using namespace arpeggiator_render;
    const std::string module = BRASTEL_MODULE;
    VstHost host;
    host.processLevel = kVstProcessLevelOffline;
    ASSERT_TRUE(host.load(module.c_str())) << host.error();
    host.startPlaying(44100.0f, 512);
    std::string state = host_chord::hostState(host, patch);
    ASSERT_FALSE(state.empty());
    ASSERT_NE(host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(state.size()), state.data()), 0);

    // The chord at frame 0, its release after four seconds; no idle call in between
    // (but for those before the first block, until the state's loads are done).
    const std::vector<float> played = host_chord::renderChord(host, 512, 0, 0, kHeldSeconds + 0.5);
    const std::string raw = dir + "/host.f32";
    ASSERT_TRUE(brastel::test::writeFileBytes(
        raw, std::string(reinterpret_cast<const char*>(played.data()), played.size() * sizeof(float))));
    expectSteps(onsets(dir, raw), host.effect()->initialDelay / 44100.0);
}


namespace arpeggiator_render {

constexpr double kRate = 44100.0;
// A quarter beat at 120 BPM: 5,512.5 frames, so that no block size lines up with the steps.
constexpr double kStepFrames = kRate * kStepSeconds;
// The lengths a pattern may have (the span's whole range is 1 .. 32), and the hosts' block sizes.
constexpr int kLengths[] = {1, 4, 11, 12, 16, 32};
constexpr int kLongestPattern = 32;
constexpr int kBlocks[] = {32, 100, 512, 4096};

// The frames where the steps begin, from a 24-bit WAV's left channel or a raw
// float file: printed as [first, onset, onset, ...]. Every step plays the same
// chord, so each onset is where the first step's opening 600 frames fit best
// (least squares) near the step's rise through half the peak; the first step
// begins one frame before the first sample that is not zero (its envelope
// starts from zero).
const char kStepFrameScript[] = R"(
import json, sys, wave
import numpy as np
path = sys.argv[1]
if path.endswith('.wav'):
    w = wave.open(path)
    n, width, channels = w.getnframes(), w.getsampwidth(), w.getnchannels()
    raw = np.frombuffer(w.readframes(n), dtype=np.uint8).reshape(-1, channels, width)[:, 0, :]
    ints = (raw[:, 0].astype(np.int32) | (raw[:, 1].astype(np.int32) << 8) | (raw[:, 2].astype(np.int32) << 16))
    x = np.where(ints >= 1 << 23, ints - (1 << 24), ints) / float(1 << 23)
else:
    x = np.fromfile(path, dtype=np.float32).astype(np.float64)
a = np.abs(x)
if a.max() == 0:
    print('[]')
    sys.exit(0)
up = np.flatnonzero((a[1:] > 0.5 * a.max()) & (a[:-1] <= 0.5 * a.max())) + 1
rises = []
for i in up:
    if not rises or i - rises[-1] > 2000:
        rises.append(int(i))
first = int(np.flatnonzero(x)[0]) - 1
shape = x[first:first + 600]
found = [first]
for r in rises[1:]:
    guess = first + r - rises[0]
    lags = range(max(guess - 60, 0), min(guess + 61, len(x) - 600))
    found.append(min(lags, key=lambda s: float(((x[s:s + 600] - shape) ** 2).sum())))
print(json.dumps([first] + found))
)";

std::vector<double> stepFrames(const std::string& dir, const std::string& file)
{
    brastel::test::writeFileBytes(dir + "/stepframes.py", kStepFrameScript);
    return brastel::test::numbersInList(runJoined(python() + " '" + dir + "/stepframes.py' '" + file + "'"));
}

// The steps of found ([first, onsets...]) against the frames the tempo gives:
// step i at firstStep + i x 5,512.5. Answers the largest distance in frames
// (a huge one when fewer than `steps` onsets were found).
double worstDistance(const std::vector<double>& found, double firstStep, int steps, std::string& why)
{
    if (found.size() < static_cast<size_t>(steps) + 1) {
        why = std::to_string(found.empty() ? 0 : found.size() - 1) + " onsets";
        return 1.0e9;
    }
    double worst = 0.0;
    for (int i = 0; i < steps; ++i) {
        const double distance = std::fabs(found[static_cast<size_t>(i) + 1] - (firstStep + i * kStepFrames));
        if (distance > worst) {
            worst = distance;
            why = "step " + std::to_string(i) + " at " + std::to_string(found[static_cast<size_t>(i) + 1]);
        }
    }
    return worst;
}

} // namespace arpeggiator_render

// Patterns of every length the span allows, each rendered by brastel-render at
// four block sizes: all of them sound, and each step begins within a frame of
// where the tempo puts it (a quarter beat after the one before, from the chord's
// frame). One pattern length per test.
struct ArpeggiatorPatternLength : ArpeggiatorRender, ::testing::WithParamInterface<int> {};

TEST_P(ArpeggiatorPatternLength, EveryStepStartsOnItsOwnFrameAtAnyBlockSize)
{
    using namespace arpeggiator_render;
    const int length = GetParam();
    // The renderer hands the module's output on as it comes, its latency included.
    VstHost probe;
    ASSERT_TRUE(probe.load(BRASTEL_MODULE)) << probe.error();
    const double latency = probe.effect()->initialDelay;
    const int steps = static_cast<int>(kHeldSeconds / kStepSeconds);
    const std::string lengthPatch = dir + "/Arp" + std::to_string(length) + ".prt_brs";
    ASSERT_TRUE(writeArpeggiatorPatch(lengthPatch, length));
    for (int block : kBlocks) {
        const std::string out = dir + "/steps.wav";
        int status = -1;
        const std::string said = runJoined(std::string("timeout 600 ") + BRASTEL_RENDERER + " --module '" +
                                               BRASTEL_MODULE + "' --block " + std::to_string(block) + " --patch '" +
                                               lengthPatch + "' --tail 0.5 '" + song + "' '" + out + "'",
                                           &status);
        ASSERT_EQ(status, 0) << said;
        std::string why;
        const double worst = worstDistance(stepFrames(dir, out), latency, steps, why);
        std::printf("pattern of %2d steps, blocks of %4d frames: %d steps, worst %.1f frames from the tempo\n", length,
                    block, steps, worst);
        EXPECT_LE(worst, 1.0) << length << " steps, blocks of " << block << ": " << why;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, ArpeggiatorPatternLength, ::testing::ValuesIn(arpeggiator_render::kLengths));
static_assert(arpeggiator_render::kLengths[sizeof arpeggiator_render::kLengths /
                                               sizeof arpeggiator_render::kLengths[0] - 1] ==
                  arpeggiator_render::kLongestPattern,
              "the longest pattern is in the table");

// A host whose transport has long been running, the chord inside a block: the
// steps start from the chord's own frame, or with the song-position phase on the
// quarter beats of the host's timeline from the first one after the chord.
// Blocks of 100 frames start off the master's 128-frame steps: each step still
// follows its own frames' position, not the one the host gave its block.
TEST_F(ArpeggiatorRender, StepsFollowTheChordAndTheHostsPositionAtAnyBlockSize)
{
    using namespace arpeggiator_render;
    constexpr std::int64_t kOrigin = 100000;  // 4.535 beats into the song
    constexpr int kChordFrame = 777;
    const double firstGrid = std::ceil((kOrigin + kChordFrame) / kStepFrames) * kStepFrames - kOrigin;
    struct Case { int phase; int block; double firstStep; };
    const Case cases[] = {{0, 32, kChordFrame},  {0, 100, kChordFrame},  {0, 512, kChordFrame},
                          {0, 4096, kChordFrame}, {1, 32, firstGrid},    {1, 100, firstGrid},
                          {1, 512, firstGrid},    {1, 4096, firstGrid}};
    std::string patches[2];
    for (int phase : {0, 1}) {
        patches[phase] = dir + "/ArpPhase" + std::to_string(phase) + ".prt_brs";
        ASSERT_TRUE(writeArpeggiatorPatch(patches[phase], 16, phase));
    }
    for (const Case& k : cases) {
        VstHost host;
        ASSERT_TRUE(host.load(BRASTEL_MODULE)) << host.error();
        host.startPlaying(static_cast<float>(kRate), k.block);
        const std::string state = host_chord::hostState(host, patches[k.phase]);
        ASSERT_NE(host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(state.size()),
                                const_cast<char*>(state.data())),
                  0);
        const std::vector<float> played = host_chord::renderChord(host, k.block, kOrigin, kChordFrame, 3.0);
        const std::string raw = dir + "/host.f32";
        ASSERT_TRUE(brastel::test::writeFileBytes(
            raw, std::string(reinterpret_cast<const char*>(played.data()), played.size() * sizeof(float))));
        std::string why;
        const double worst = worstDistance(stepFrames(dir, raw), k.firstStep + host.effect()->initialDelay, 20, why);
        std::printf("phase %d, host blocks of %4d frames: worst %.1f frames from the tempo\n", k.phase, k.block, worst);
        EXPECT_LE(worst, 1.0) << "phase " << k.phase << ", blocks of " << k.block << ": " << why;
    }
}
