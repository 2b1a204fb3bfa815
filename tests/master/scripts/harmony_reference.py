#!/usr/bin/python3
"""Figures for the harmony-voice tests, independent of the product: the
scale targets transcribed from the harmony rule, the level a harmony voice
takes against its note from the crossfade and pan laws, and spectra of
rendered float32 files by numpy.

  harmony_reference.py target MODE NOTE SEMITONES
        prints the note a harmony voice at SEMITONES plays over NOTE in the
        harmony mode MODE (0 chromatic; 1-12 major, 13-24 natural minor,
        25 and above harmonic minor, the root at pitch class MODE - 1), and
        its frequency in Hz (A4 = 440 Hz, equal temperament)
  harmony_reference.py relative MIX PAN
        prints, in dB, the level of a harmony voice at unity level and pan
        PAN against its note's own sound on the left channel at harmony
        mix MIX: the note keeps 1 - MIX^2, the voices get 1 - (1 - MIX)^2,
        and the left channel of a voice 1 - PAN^2
  harmony_reference.py tones RAW RATE START LENGTH HZ [HZ ...]
        prints the levels in dB of the sinusoids at each HZ over LENGTH
        seconds from START of a file of float32 samples (a Blackman-Harris
        window)
  harmony_reference.py harmonics RAW RATE START LENGTH HZ COUNT
        prints the power of the partials 2 to COUNT of the note at HZ
        together, in dB against its first partial
  harmony_reference.py level RAW RATE START LENGTH HZ FRAME
        follows the level in dB of the sinusoid at HZ over frames of FRAME
        seconds (Hann windows, a hop of a quarter frame); prints the rate in
        Hz of its strongest swing between 0.5 and 20 Hz and the swing's size
        (95th minus 5th percentile)
  harmony_reference.py batch FILE
        runs each line of FILE as the words of one command above and prints
        the commands' lines in order (one start-up of numpy for a table)
  harmony_reference.py pitch RAW RATE START LENGTH LOW HIGH FRAME
        follows the frequency of the strongest partial between LOW and HIGH
        Hz over frames of FRAME seconds; prints the rate of its strongest
        swing and the swing's size in Hz (95th minus 5th percentile)
"""
import json
import shlex
import sys

import numpy as np
from scipy.signal import get_window

SCALES = [
    [0, 2, 4, 5, 7, 9, 11, 12],
    [0, 2, 3, 5, 7, 8, 10, 12],
    [0, 2, 3, 5, 7, 8, 11, 12],
]


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def trunc_mod(a, b):
    return a - b * trunc_div(a, b)


def target(mode, note, semitones):
    if mode == 0:
        return note + semitones
    row = 2 if mode > 36 else min(max(trunc_div(mode - 1, 12), 0), 2)
    root = trunc_mod(mode - 1, 12)
    q = trunc_mod(note - root, 12)
    scale = SCALES[row]
    leading = 0
    while leading < 8 and scale[leading] < q:
        leading += 1
    g = semitones + leading
    m = trunc_mod(g, 7)
    e = scale[m] if m >= 0 else scale[m + 7] - 12
    return note - q + 12 * trunc_div(g, 7) + e


def hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def read(path, rate, start, length):
    x = np.fromfile(path, dtype=np.float32).astype(np.float64)
    first = int(round(start * rate))
    return x[first:first + int(round(length * rate))]


def tone_level(seg, rate, f, window):
    w = get_window(window, len(seg), fftbins=False)
    t = np.arange(len(seg)) / rate
    z = np.sum(w * seg * np.exp(-2j * np.pi * f * t))
    return 20.0 * np.log10(2.0 * abs(z) / np.sum(w) + 1e-12)


def frames(x, rate, frame):
    n = int(round(frame * rate))
    hop = max(1, n // 4)
    return [x[i:i + n] for i in range(0, len(x) - n + 1, hop)], hop / rate


def swing(series, step):
    d = np.asarray(series) - np.mean(series)
    size = len(d) * 64
    mag = np.abs(np.fft.rfft(d * np.hanning(len(d)), size))
    freq = np.fft.rfftfreq(size, step)
    band = np.flatnonzero((freq > 0.5) & (freq < 20.0))
    k = band[np.argmax(mag[band])]
    a, b, c = np.log(mag[k - 1:k + 2] + 1e-30)
    shift = 0.5 * (a - c) / (a - 2 * b + c)
    low, high = np.percentile(series, [5, 95])
    return (k + shift) * (freq[1] - freq[0]), high - low


def main(argv):
    command, args = argv[1], argv[2:]
    if command == 'target':
        t = target(int(args[0]), int(args[1]), int(args[2]))
        print(json.dumps([t, round(hz(t), 4)]))
    elif command == 'relative':
        c, p = float(args[0]), float(args[1])
        voice = (1.0 - (1.0 - c) ** 2) * (1.0 - p * p)
        own = 1.0 - c * c
        print(json.dumps([round(20.0 * np.log10(voice / own), 4)]))
    elif command == 'tones':
        rate, start, length = float(args[1]), float(args[2]), float(args[3])
        seg = read(args[0], rate, start, length)
        print(json.dumps([round(tone_level(seg, rate, float(f), 'blackmanharris'), 3) for f in args[4:]]))
    elif command == 'harmonics':
        rate, start, length, f = float(args[1]), float(args[2]), float(args[3]), float(args[4])
        seg = read(args[0], rate, start, length)
        levels = [tone_level(seg, rate, f * k, 'blackmanharris') for k in range(1, int(args[5]) + 1)]
        upper = 10.0 * np.log10(sum(10.0 ** (v / 10.0) for v in levels[1:]) + 1e-30)
        print(json.dumps([round(upper - levels[0], 3)]))
    elif command == 'level':
        rate, start, length, f, frame = (float(v) for v in args[1:6])
        parts, step = frames(read(args[0], rate, start, length), rate, frame)
        series = [tone_level(p, rate, f, 'hann') for p in parts]
        rate_hz, size = swing(series, step)
        print(json.dumps([round(rate_hz, 4), round(size, 3)]))
    elif command == 'pitch':
        rate, start, length, low, high, frame = (float(v) for v in args[1:7])
        parts, step = frames(read(args[0], rate, start, length), rate, frame)
        series = []
        for p in parts:
            n = len(p) * 32
            mag = np.abs(np.fft.rfft(p * np.hanning(len(p)), n))
            freq = np.fft.rfftfreq(n, 1.0 / rate)
            band = np.flatnonzero((freq > low) & (freq < high))
            k = band[np.argmax(mag[band])]
            a, b, c = np.log(mag[k - 1:k + 2] + 1e-30)
            series.append(freq[k] + 0.5 * (a - c) / (a - 2 * b + c) * (freq[1] - freq[0]))
        rate_hz, size = swing(series, step)
        print(json.dumps([round(rate_hz, 4), round(size, 3)]))
    elif command == 'batch':
        with open(args[0], encoding='utf-8') as f:
            for line in f:
                words = shlex.split(line)
                if words and words[0] != 'batch' and main([argv[0]] + words) != 0:
                    return 2
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
