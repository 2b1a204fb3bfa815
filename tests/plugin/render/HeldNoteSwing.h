// A3 held for some seconds at 120 BPM (3.5 unless a test asks for fewer), rendered
// from a patch by the command-line renderer through the module, and the swing of its
// loudness as numpy measures it: what the level-swing render tests share.
#pragma once

#include "RenderCommands.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace held_note_swing {

// The song, written by python3-mido: the note held for argv 2 quarter notes.
constexpr const char kHeldNote[] = R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t.append(mido.Message('note_on', note=57, velocity=100, time=0))
t.append(mido.Message('note_off', note=57, velocity=0, time=480 * int(sys.argv[2])))
m.tracks.append(t)
m.save(sys.argv[1])
)";

// The left channel's loudness over the held note (from 0.5 s to argv 2 seconds):
// the analytic signal's magnitude averaged over 10 ms. Prints the frequency
// of its strongest swing between 0.3 and 20 Hz (the peak of a 64-fold
// zero-padded spectrum, refined by a parabola) and the swing in dB between
// its 5th and 95th percentiles.
constexpr const char kSwing[] = R"(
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
held = env[int(0.5 * rate):int(float(sys.argv[2]) * rate)]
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

// Renders the held note with the patch (in the installed default multi) into
// the folder and measures the swing from 0.5 s to half a second before the
// note's end. `quarters`: how long the note is held, at 120 BPM.
inline Swing renderedSwing(const std::string& dir, const std::string& patch, int quarters = 7)
{
    using render_commands::runJoined;
    const std::string python = brastel::test::systemPython();
    const std::string song = dir + "/held.mid";
    brastel::test::writeFileBytes(dir + "/held.py", kHeldNote);
    int status = -1;
    std::string said = runJoined(python + " '" + dir + "/held.py' '" + song + "' " + std::to_string(quarters), &status);
    EXPECT_EQ(status, 0) << said;
    const std::string wav = dir + "/out.wav";
    said = runJoined(std::string("timeout 600 ") + BRASTEL_RENDERER + " --module '" + BRASTEL_MODULE +
                         "' --patch '" + patch + "' --tail 0.2 '" + song + "' '" + wav + "'",
                     &status);
    EXPECT_EQ(status, 0) << said;
    brastel::test::writeFileBytes(dir + "/swing.py", kSwing);
    said = runJoined(python + " '" + dir + "/swing.py' '" + wav + "' " + std::to_string(0.5 * quarters - 0.5), &status);
    EXPECT_EQ(status, 0) << said;
    const std::vector<double> figures = brastel::test::numbersInList("[" + said + "]");
    Swing swing;
    if (figures.size() == 2) {
        swing.hz = figures[0];
        swing.decibels = figures[1];
    } else {
        ADD_FAILURE() << said;
    }
    return swing;
}

} // namespace held_note_swing
