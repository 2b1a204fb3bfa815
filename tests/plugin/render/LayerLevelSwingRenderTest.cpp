// A layer's level follows a matrix row: a part given a sine, its LFO 1
// synchronised at a quarter note and routed to layer A's level, saved by the
// product's part and rendered by the command-line renderer at 120 BPM. The
// loudness swings twice a second; without the row it holds still. numpy
// measures the rendered file.
#include "ModSourceTable.h"
#include "PartLfo.h"
#include "RenderCommands.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Named apart: the test files of this folder compile as one unit.
namespace layer_level_swing {

using brastel::test::makeTempDir;
using render_commands::runJoined;

constexpr int kLayerALevel = 8;
constexpr int kFirstRow = 1695;
constexpr int kLfo1Centre = 2170;
constexpr int kLfo1Swing = 2171;
constexpr int kLfo1Rate = 2172;
constexpr int kLfo1Sync = 2179;
constexpr int kQuarterNote = 12;  // "1/4" among the synchronised rates

std::string python() { return brastel::test::systemPython(); }

std::string hexValue(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// A fresh master's part 0 given a sine on layer A (key tracked, no shift,
// amplitude envelope on) by a small patch read, then LFO 1 synchronised at a
// quarter note; with `routed`, row 0 carries LFO 1 to layer A's level. The
// part saves the patch as the product does.
void writeSwingPatch(const std::string& path, bool routed)
{
    const std::string dir = makeTempDir("swingsource");
    const std::string voice = dir + "/Sine.prt_brs";
    const std::string text =
        "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
        "<VexoPart >\n<SynthEngine >\n<SYNTHENG Vers=\"25\" gain=\"3f400000\" poly=\"3f800000\" >\n<VOICE >\n"
        "<OSC type=\"" + hexValue(indexToParameterValue(1)) + "\" level=\"3f400000\" reptch=\"" + hexValue(1.0f) +
        "\" semi=\"" + hexValue(indexToParameterValue(24)) + "\" oct=\"" + hexValue(indexToParameterValue(2)) +
        "\" hrdsnc=\"" + hexValue(1.0f) +
        "\" >\n</OSC>\n <AENVPARAMS onOff=\"3f800000\" >\n</AENVPARAMS>\n"
        " </VOICE>\n </SYNTHENG>\n </SynthEngine>\n </VexoPart>\n";
    ASSERT_TRUE(brastel::test::writeFileBytes(voice, text));
    VexoDadudOzuduv writer;
    writer.constructPartEngines(nullptr);
    writer.reset();
    writer.setNumOutputs(16);
    writer.setSampleRate(44100.0f);
    writer.resume();
    auto* part = static_cast<VexoEngine*>(writer.part(0));
    ASSERT_EQ(part->loadPatchFile(voice.c_str(), "", part->patchLoadFlags()), 0);
    part->setParameter(kLayerALevel, 0, 0, 0.6f);
    part->setParameter(kLfo1Centre, 0, 0, 0.5f);
    part->setParameter(kLfo1Swing, 0, 0, 1.0f);
    part->setParameter(kLfo1Sync, 0, 0, indexToParameterValue(1));
    part->setParameter(kLfo1Rate, 0, 0, (kQuarterNote + 0.5f) / 27.0f);
    char rate[64] = {};
    part->getParameterDisplay(kLfo1Rate, rate, part->getParameter(kLfo1Rate));
    EXPECT_STREQ(rate, "1/4");
    if (routed) {
        const ModSourceTable& table = part->modulationTable();
        const int from = table.indexOfModulator(&part->lfo(0)->output);
        const int to = table.findEntryById(kLayerALevel);
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0) << "layer A's level takes rows";
        EXPECT_STREQ(table.getEntryName(to), "A level");
        part->setParameter(kFirstRow, 0, 0, indexToParameterValue(from + 1));
        part->setParameter(kFirstRow + 1, 0, 0, indexToParameterValue(to + 1));
        part->setParameter(kFirstRow + 3, 0, 0, 0.3f);
    }
    writer.runMainThreadTasks();
    ASSERT_EQ(part->savePatchFile(path.c_str(), nullptr, nullptr, 0), 1);
}

// A3 held for 3.5 seconds at 120 BPM, written by python3-mido.
const char kHeldNote[] = R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t.append(mido.Message('note_on', note=57, velocity=100, time=0))
t.append(mido.Message('note_off', note=57, velocity=0, time=480 * 7))
m.tracks.append(t)
m.save(sys.argv[1])
)";

// The left channel's loudness over the held note (from 0.5 s to 3.0 s):
// the analytic signal's magnitude averaged over 10 ms. Prints the frequency
// of its strongest swing between 0.3 and 20 Hz (the peak of a 64-fold
// zero-padded spectrum, refined by a parabola) and the swing in dB between
// its 5th and 95th percentiles.
const char kSwing[] = R"(
import sys, wave
import numpy as np
w = wave.open(sys.argv[1])
rate, n, width, channels = w.getframerate(), w.getnframes(), w.getsampwidth(), w.getnchannels()
raw = np.frombuffer(w.readframes(n), dtype=np.uint8).reshape(-1, channels, width)[:, 0, :]
ints = raw[:, 0].astype(np.int32) | (raw[:, 1].astype(np.int32) << 8) | (raw[:, 2].astype(np.int32) << 16)
x = np.where(ints >= 1 << 23, ints - (1 << 24), ints) / float(1 << 23)
spectrum = np.fft.fft(x)
h = np.zeros(len(x))
h[0] = 1
h[1:(len(x) + 1) // 2] = 2
env = np.abs(np.fft.ifft(spectrum * h))
step = int(rate * 0.01)
held = env[int(0.5 * rate):int(3.0 * rate)]
held = held[:len(held) // step * step].reshape(-1, step).mean(axis=1)
assert held.max() > 1e-3, 'silent'
d = held - held.mean()
size = len(d) * 64
mag = np.abs(np.fft.rfft(d * np.hanning(len(d)), size))
freq = np.fft.rfftfreq(size, 0.01)
band = np.flatnonzero((freq > 0.3) & (freq < 20.0))
k = band[np.argmax(mag[band])]
a, b, c = np.log(mag[k - 1:k + 2] + 1e-30)
shift = 0.5 * (a - c) / (a - 2 * b + c)
low, high = np.percentile(held, [5, 95])
print('%.4f, %.3f' % ((k + shift) * (freq[1] - freq[0]), 20 * np.log10(high / low)))
)";

struct Swing {
    double hz = 0.0;
    double decibels = 0.0;
};

Swing renderedSwing(bool routed)
{
    // The renderer plays the patch in the installed default multi.
    EXPECT_FALSE(render_commands::installedProductBundle().empty());
    const std::string dir = makeTempDir(routed ? "levelswing" : "levelstill");
    const std::string patch = dir + "/Swing.prt_brs";
    writeSwingPatch(patch, routed);
    const std::string song = dir + "/held.mid";
    brastel::test::writeFileBytes(dir + "/held.py", kHeldNote);
    int status = -1;
    std::string said = runJoined(python() + " '" + dir + "/held.py' '" + song + "'", &status);
    EXPECT_EQ(status, 0) << said;
    const std::string wav = dir + "/out.wav";
    said = runJoined(std::string("timeout 600 ") + BRASTEL_RENDERER + " --module '" + BRASTEL_MODULE +
                         "' --patch '" + patch + "' --tail 0.2 '" + song + "' '" + wav + "'",
                     &status);
    EXPECT_EQ(status, 0) << said;
    brastel::test::writeFileBytes(dir + "/swing.py", kSwing);
    said = runJoined(python() + " '" + dir + "/swing.py' '" + wav + "'", &status);
    EXPECT_EQ(status, 0) << said;
    const std::vector<double> figures = brastel::test::numbersInList("[" + said + "]");
    Swing swing;
    if (figures.size() == 2) {
        swing.hz = figures[0];
        swing.decibels = figures[1];
    } else {
        ADD_FAILURE() << said;
    }
    std::printf("level swing: %.4f Hz, %.3f dB (%s)\n", swing.hz, swing.decibels, routed ? "row" : "no row");
    return swing;
}

} // namespace layer_level_swing

TEST(LayerLevelSwingRender, ALevelRowFromASynchronisedLfoSwingsAtItsNoteValue)
{
    using namespace layer_level_swing;
    const Swing routed = renderedSwing(true);
    EXPECT_NEAR(routed.hz, 2.0, 0.05);
    EXPECT_GT(routed.decibels, 3.0);
    const Swing still = renderedSwing(false);
    EXPECT_LT(still.decibels, 0.5);
}
