// A patch whose layer plays sampled sound sources, saved by the product's own
// part and rendered by the command-line renderer: the renderer waits until
// the loads the patch starts are done.
#include "KnobCurves.h"
#include "LibraryItemRef.h"
#include "PartParameterLayout.h"
#include "RhLayeredSynth.h"
#include "RenderCommands.h"
#include "SampledLayerWriter.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "ProductWriter.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Named apart: the test files of this folder compile as one unit.
namespace sampled_render {

using brastel::test::makeTempDir;
using brastel::test::sourcePath;
using render_commands::runJoined;

std::string python() { return brastel::test::systemPython(); }

// The oscillator choice of a layer that plays its sound source.
constexpr int kSampledOscillator = 10000;

// The library "Keys" with one-second samples.
bool installKeys() { return sampled_layer::installLibrary("Keys", "--seconds 1"); }

// The library "Heavy" whose instrument "Big" has 108 keys, each its own file
// read by 127 velocity layers (the most a key takes): seconds of loading,
// most of it after the restore that starts it has returned even on a busy
// machine (the restore reads on while the load runs). With 16 layers a quick
// machine with its files cached finished the load within the renderer's
// start-up, and with 64 a loaded two-core one did.
bool installHeavy() { return sampled_layer::installLibrary("Heavy", "--big 108 --layers 127 --seconds 1"); }

// The timbre control's centre: the sampled layer plays its zones as they are,
// without the timbre stage's resonant filter.
constexpr float kTimbreCentre = 0.5f;

// Saves, through the product's part, a patch whose layer A plays the
// library's instrument; the part loads it first, as the musician's does.
bool writeSampledPatch(const std::string& path, const char* instrument, const char* library = "Keys",
                       float timbre = kTimbreCentre)
{
    VexoDadudOzuduv writer;
    VexoEngine* part = sampled_layer::startWritingPart(writer);
    // Layer A plays its sound source.
    part->setParameter(PartLayout::layerFirstIndex(0) + PartLayout::kOscOffset, 0, 0,
                       indexToParameterValue(kSampledOscillator));
    part->RhEngine::setParameter(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kTimbre), 0, 0, timbre);
    if (!sampled_layer::placeSource(writer, part, instrument, library))
        return false;
    return part->savePatchFile(path.c_str(), nullptr, nullptr, 0) == 1;
}

// Key 36 struck at frame 0 and held a second ("once"), then again from 2 s
// to 2.5 s ("held"), or struck 40 times
// 50 ms apart for 25 ms each ("repeated"), written by python3-mido.
const char kSong[] = R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
if sys.argv[2] in ('once', 'held'):
    t.append(mido.Message('note_on', note=36, velocity=127, time=0))
    t.append(mido.Message('note_off', note=36, velocity=0, time=960))
if sys.argv[2] == 'held':
    t.append(mido.Message('note_on', note=36, velocity=127, time=960))
    t.append(mido.Message('note_off', note=36, velocity=0, time=480))
elif sys.argv[2] == 'repeated':
    for i in range(40):
        t.append(mido.Message('note_on', note=36, velocity=127, time=0 if i == 0 else 24))
        t.append(mido.Message('note_off', note=36, velocity=0, time=24))
m.tracks.append(t)
m.save(sys.argv[1])
)";

// Measures a render's left channel. "start" prints, for the notes struck at
// 0 s and at 2 s, the RMS of their first 20 ms over that of their next 100 ms
// in dB; the RMS of the first 512 frames; and the fundamental from 0.05 s to
// 0.5 s. "notes" prints the RMS of the first 25 ms of each of the 40 notes.
const char kMeasure[] = R"(
import sys, wave
import numpy as np
w = wave.open(sys.argv[2])
rate, n, width, channels = w.getframerate(), w.getnframes(), w.getsampwidth(), w.getnchannels()
raw = np.frombuffer(w.readframes(n), dtype=np.uint8).reshape(-1, channels, width)[:, 0, :]
ints = raw[:, 0].astype(np.int32) | (raw[:, 1].astype(np.int32) << 8) | (raw[:, 2].astype(np.int32) << 16)
x = np.where(ints >= 1 << 23, ints - (1 << 24), ints) / float(1 << 23)
def rms(a, b):
    seg = x[int(a * rate):int(b * rate)]
    return np.sqrt(np.mean(seg ** 2)) if len(seg) else 0.0
if sys.argv[1] == 'start':
    seg = x[int(0.05 * rate):int(0.5 * rate)]
    seg = seg * np.hanning(len(seg))
    spectrum = np.abs(np.fft.rfft(seg, n=1 << 18))
    k = int(np.argmax(spectrum))
    a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-30)
    hz = (k + 0.5 * (a - c) / (a - 2 * b + c)) * rate / (1 << 18)
    ratio = lambda t: 20 * np.log10(max(rms(t, t + 0.02), 1e-12) / max(rms(t + 0.02, t + 0.12), 1e-12))
    print('%.3f, %.3f, %.6f, %.4f' % (ratio(0.0), ratio(2.0), rms(0.0, 512 / rate), hz))
else:
    print(', '.join('%.6f' % rms(i * 0.05, i * 0.05 + 0.025) for i in range(40)))
)";

struct SampledRender : ::testing::Test {
    void SetUp() override
    {
        ASSERT_FALSE(render_commands::installedProductBundle().empty());
        ASSERT_TRUE(installKeys());
        dir = makeTempDir("sampledrender");
        brastel::test::writeFileBytes(dir + "/song.py", kSong);
        brastel::test::writeFileBytes(dir + "/measure.py", kMeasure);
        for (const char* kind : {"once", "held", "repeated"}) {
            int status = -1;
            const std::string said = runJoined(python() + " '" + dir + "/song.py' '" + dir + "/" + kind + ".mid' " +
                                                   kind,
                                               &status);
            ASSERT_EQ(status, 0) << said;
        }
        song = dir + "/once.mid";
    }
    std::string render(const std::string& patch, const std::string& wav, const std::string& extra, int* status,
                       const std::string& played = "")
    {
        return runJoined(std::string("timeout 300 ") + BRASTEL_RENDERER + " --module '" + BRASTEL_MODULE +
                             "' --patch '" + patch + "' --tail 0.5 " + extra + " '" +
                             (played.empty() ? song : played) + "' '" + wav + "'",
                         status);
    }
    std::vector<double> measure(const char* what, const std::string& wav)
    {
        int status = -1;
        const std::string said = runJoined(python() + " '" + dir + "/measure.py' " + what + " '" + wav + "'", &status);
        EXPECT_EQ(status, 0) << said;
        std::printf("%s: %s\n", what, said.c_str());
        return brastel::test::numbersInList("[" + said + "]");
    }
    std::string dir, song;
};

} // namespace sampled_render

using sampled_render::SampledRender;

// The renderer asks the product's module for the loads the restored patch
// started (the module knows the question) and writes the WAV once they are
// done. How long they take depends on the machine, so the timeout itself is
// shown with the tone module.
TEST_F(SampledRender, TheRendererWaitsForTheLoadsThePatchStarts)
{
    using namespace sampled_render;
    const std::string patch = dir + "/Piano.prt_brs";
    ASSERT_TRUE(writeSampledPatch(patch, "Piano"));
    const std::string saved = brastel::test::readFileBytes(patch);
    ASSERT_NE(saved.find("name=\"Piano\""), std::string::npos) << "the patch names its sound source";

    const std::string wav = dir + "/piano.wav";
    int status = -1;
    const std::string said = render(patch, wav, "", &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(said.find("does not report its sound-source loads"), std::string::npos) << said;
    // A second of song, half a second of tail and the last event's frame.
    EXPECT_EQ(runJoined("sox --i -s '" + wav + "'"), "66151") << said;
}

// A note struck in the first block after the restore meets the whole patch:
// it sounds from the block's start as loud as it goes on, at the pitch of
// key 36's sample; and every one of 40 notes struck 50 ms apart sounds.
TEST_F(SampledRender, TheFirstNotesAfterTheRestorePlayTheWholePatch)
{
    using namespace sampled_render;
    const std::string patch = dir + "/Piano.prt_brs";
    ASSERT_TRUE(writeSampledPatch(patch, "Piano"));
    int status = -1;
    std::string said = render(patch, dir + "/held.wav", "--block 512", &status, dir + "/held.mid");
    ASSERT_EQ(status, 0) << said;
    const std::vector<double> start = measure("start", dir + "/held.wav");
    ASSERT_EQ(start.size(), 4u);
    EXPECT_NEAR(start[0], 0.0, 3.0) << "the first 20 ms against the next 100 ms, in dB";
    EXPECT_NEAR(start[0], start[1], 1.0) << "the note at 0 s against the note at 2 s";
    EXPECT_GT(start[2], 0.1) << "the first block sounds";
    EXPECT_NEAR(start[3], 110.0, 1.0);

    // With the timbre control at 0 the timbre stage's resonant filter, tuned to
    // the note, rings up over the first tens of milliseconds: the patch's own
    // sound, alike for the first note after the restore and a later one.
    const std::string dark = dir + "/Dark.prt_brs";
    ASSERT_TRUE(writeSampledPatch(dark, "Piano", "Keys", 0.0f));
    said = render(dark, dir + "/dark.wav", "--block 512", &status, dir + "/held.mid");
    ASSERT_EQ(status, 0) << said;
    const std::vector<double> ringing = measure("start", dir + "/dark.wav");
    ASSERT_EQ(ringing.size(), 4u);
    EXPECT_LT(ringing[0], -3.0);
    EXPECT_NEAR(ringing[0], ringing[1], 1.0);
    EXPECT_GT(ringing[2], 0.1) << "the first block sounds";

    said = render(patch, dir + "/repeated.wav", "", &status, dir + "/repeated.mid");
    ASSERT_EQ(status, 0) << said;
    const std::vector<double> notes = measure("notes", dir + "/repeated.wav");
    ASSERT_EQ(notes.size(), 40u);
    // Each note's first 25 ms as loud as the loudest's within 6 dB (the
    // release of the note before keeps sounding between them).
    const double loudest = *std::max_element(notes.begin(), notes.end());
    int sounding = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
        EXPECT_GT(notes[i], loudest / 2.0) << "note " << i;
        sounding += notes[i] > loudest / 2.0 ? 1 : 0;
    }
    EXPECT_EQ(sounding, 40);
}

// A sound source still loading keeps the renderer waiting, with a line on
// the error stream at each whole second of the wait, and the song's first
// block sounds the loaded samples; a load timeout shorter than the load ends
// the render with exit 2 and no WAV. (How long the product's load takes is
// the machine's: the tone module's loads of a known length show the lines
// themselves in HostThreads.TheRenderWaitsForLoadsAndAShortTimeoutWritesNothing.)
TEST_F(SampledRender, ALongLoadShowsItsWaitAndAShorterTimeoutWritesNothing)
{
    using namespace sampled_render;
    ASSERT_TRUE(installHeavy());
    const std::string patch = dir + "/Big.prt_brs";
    ASSERT_TRUE(writeSampledPatch(patch, "Big", "Heavy"));
    // The cut first, while nothing of the load has been read before: a second
    // load of the same files finishes sooner.
    int status = -1;
    const std::string cut = dir + "/cut.wav";
    std::string said = render(patch, cut, "--load-timeout 0.2", &status);
    std::printf("%s\n", said.c_str());
    EXPECT_EQ(status, 2) << said;
    EXPECT_NE(said.find("still running after"), std::string::npos) << said;
    EXPECT_EQ(runJoined("ls '" + dir + "' | grep -c cut"), "0") << "neither the WAV nor a partial file";

    const std::string wav = dir + "/big.wav";
    said = render(patch, wav, "", &status);
    std::printf("%s\n", said.c_str());
    ASSERT_EQ(status, 0) << said;
    // A line at each whole second of the wait, numbered by that second: 1, 2, ...
    // An idle call that took longer than a second (a busy machine) passes a
    // number by, and none is said twice.
    // A second load of the same files may take less than a second: then there is none.
    const std::string line = "brastel-render: waiting for 1 sound-source load (";
    std::vector<double> seconds;
    for (size_t at = said.find(line); at != std::string::npos; at = said.find(line, at + 1))
        seconds.push_back(std::atof(said.c_str() + at + line.size()));
    for (size_t i = 0; i < seconds.size(); ++i) {
        EXPECT_GE(seconds[i], 1.0) << said;
        EXPECT_EQ(seconds[i], std::floor(seconds[i])) << said;
        if (i > 0)
            EXPECT_GT(seconds[i], seconds[i - 1]) << said;
    }
    EXPECT_EQ(runJoined("sox --i -s '" + wav + "'"), "66151") << said;
    // The render began once the samples were in: its first block sounds the note.
    const std::vector<double> start = measure("start", wav);
    ASSERT_EQ(start.size(), 4u);
    EXPECT_GT(start[2], 0.01) << "the first 512 frames' RMS";
}
