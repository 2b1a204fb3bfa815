#!/usr/bin/python3
"""Measures a recording of 32-bit floats (one channel) made by a test host.

Usage: live_measure.py RAW RATE COMMAND ARGS...
  tone START END            the strongest frequency (Hz) and the peak level
                            (dBFS) between START and END seconds
  chord START END HZ...     the level (dB) of each fundamental between START
                            and END: the spectrum's largest value within 1.5 %
  onsets                    onset times (s): rises of the 2 ms level by 6 dB
                            above a tenth of the loudest level
  release OFF               seconds from OFF until the level is 40 dB below
                            its level just before OFF
"""
import json
import sys

import numpy as np

x = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
rate = float(sys.argv[2])
command, args = sys.argv[3], [float(a) for a in sys.argv[4:]]


def span(start, end):
    return x[int(start * rate):int(end * rate)]


def spectrum(part):
    window = np.hanning(len(part))
    size = 1 << int(np.ceil(np.log2(len(part) * 8)))
    magnitude = np.abs(np.fft.rfft(part * window, size))
    return magnitude, rate / size


def level(hop):
    frames = len(x) // hop
    blocks = x[:frames * hop].reshape(frames, hop)
    return np.sqrt(np.mean(blocks * blocks, axis=1))


if command == "tone":
    part = span(args[0], args[1])
    magnitude, step = spectrum(part)
    k = int(np.argmax(magnitude[1:])) + 1
    a, b, c = np.log(magnitude[k - 1:k + 2] + 1e-30)
    shift = 0.5 * (a - c) / (a - 2 * b + c) if (a - 2 * b + c) != 0 else 0.0
    peak = float(np.max(np.abs(part))) if len(part) else 0.0
    print(json.dumps([(k + shift) * step, 20 * np.log10(peak + 1e-12)]))
elif command == "chord":
    magnitude, step = spectrum(span(args[0], args[1]))
    levels = []
    for hz in args[2:]:
        low, high = int(hz * 0.985 / step), int(hz * 1.015 / step) + 1
        levels.append(20 * np.log10(float(np.max(magnitude[low:high])) + 1e-12))
    print(json.dumps(levels))
elif command == "onsets":
    hop = int(rate * 0.002)
    env = level(hop)
    floor = 0.1 * float(np.max(env)) if len(env) else 0.0
    found, last = [], -1.0
    for i in range(3, len(env)):
        before = env[i - 3]
        if env[i] > floor and env[i] > 2.0 * before:
            t = i * hop / rate
            if t - last > 0.04:
                # The onset is where the level first rose past the earlier one.
                j = i
                while j > i - 3 and env[j - 1] > 2.0 * before:
                    j -= 1
                found.append(round(j * hop / rate, 4))
            last = t
    print(json.dumps(found))
elif command == "release":
    hop = int(rate * 0.001)
    env = level(hop)
    off = int(args[0] * rate / hop)
    before = float(np.mean(env[max(0, off - 20):off]))
    target = before * 0.01
    after = np.flatnonzero(env[off:] < target)
    print(json.dumps(after[0] * hop / rate if len(after) else -1.0))
else:
    sys.exit("unknown command " + command)
