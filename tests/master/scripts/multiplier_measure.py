#!/usr/bin/python3
"""Measures of the voice-multiplier renders, independent of the product:
each reads a mono file of 32-bit floats (little-endian) at RATE and looks
at LENGTH seconds from START; spectra by numpy and scipy.

  multiplier_measure.py peak F32 RATE START LENGTH MAXHZ
        the frequency of the strongest partial up to MAXHZ (Hann window,
        zero-padded eightfold, a parabola through the log magnitudes)
  multiplier_measure.py levels F32 RATE START LENGTH HZ [HZ ...]
        the level in dB of the partial at each HZ (Blackman-Harris window;
        a full-scale sine reads 0 dB)
  multiplier_measure.py share F32 RATE START LENGTH CENTRE FRACTION LOW HIGH
        of the energy between LOW and HIGH Hz, the share within
        CENTRE x (1 +- FRACTION)
  multiplier_measure.py swing F32 RATE START LENGTH HZ
        the level of the partial at HZ in frames of 50 ms every 10 ms: the
        rate (0.5 to 20 Hz) at which it swings most and its swing in dB
        (largest minus smallest)
  multiplier_measure.py flutter F32 RATE START LENGTH
        the standard deviation in dB of the RMS level of 10 ms frames
  multiplier_measure.py batch LIST
        each line of the file LIST is one of the commands above (a path in
        single quotes when it has spaces), run in turn in this one start
Each prints one JSON list of numbers (a line each in a batch).
"""
import json
import shlex
import sys

import numpy as np
from scipy.signal import get_window


def span(path, rate, start, length):
    x = np.fromfile(path, dtype='<f4').astype(np.float64)
    first = int(round(float(start) * float(rate)))
    return x[first:first + int(round(float(length) * float(rate)))]


def level_db(x, rate, hz):
    w = get_window('blackmanharris', len(x), fftbins=False)
    t = np.arange(len(x)) / float(rate)
    amplitude = 2.0 * abs(np.sum(x * w * np.exp(-2j * np.pi * hz * t))) / np.sum(w)
    return 20.0 * np.log10(max(amplitude, 1e-12))


def peak(path, rate, start, length, max_hz):
    x = span(path, rate, start, length)
    rate = float(rate)
    size = 8 * len(x)
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)), size))
    top = int(float(max_hz) * size / rate)
    k = int(np.argmax(spectrum[1:top])) + 1
    a, b, c = (np.log(max(v, 1e-300)) for v in spectrum[k - 1:k + 2])
    offset = 0.5 * (a - c) / (a - 2.0 * b + c) if a - 2.0 * b + c != 0 else 0.0
    print(json.dumps([round((k + offset) * rate / size, 4)]))


def levels(path, rate, start, length, *hz):
    x = span(path, rate, start, length)
    print(json.dumps([round(level_db(x, float(rate), float(f)), 3) for f in hz]))


def share(path, rate, start, length, centre, fraction, low, high):
    x = span(path, rate, start, length)
    power = np.abs(np.fft.rfft(x * np.hanning(len(x)))) ** 2
    f = np.fft.rfftfreq(len(x), 1.0 / float(rate))
    band = (f >= float(low)) & (f <= float(high))
    near = band & (np.abs(f - float(centre)) <= float(centre) * float(fraction))
    total = power[band].sum()
    print(json.dumps([round(float(power[near].sum() / total) if total > 0 else 0.0, 4)]))


def swing(path, rate, start, length, hz):
    x = span(path, rate, start, length)
    rate = float(rate)
    size, hop = int(0.05 * rate), int(0.01 * rate)
    series = np.array([level_db(x[i:i + size], rate, float(hz)) for i in range(0, len(x) - size + 1, hop)])
    d = series - series.mean()
    t = np.arange(len(d)) * hop / rate
    rates = np.arange(0.5, 20.0, 0.001)
    power = [abs(np.sum(d * np.exp(-2j * np.pi * r * t))) for r in rates]
    print(json.dumps([round(float(rates[int(np.argmax(power))]), 3), round(float(series.max() - series.min()), 3)]))


def flutter(path, rate, start, length):
    x = span(path, rate, start, length)
    size = int(0.01 * float(rate))
    frames = x[:len(x) // size * size].reshape(-1, size)
    db = 10.0 * np.log10(np.maximum(np.mean(frames ** 2, axis=1), 1e-24))
    print(json.dumps([round(float(np.std(db)), 3)]))


COMMANDS = {'peak': peak, 'levels': levels, 'share': share, 'swing': swing, 'flutter': flutter}


def batch(path):
    with open(path) as lines:
        for line in lines:
            words = shlex.split(line)
            if words:
                COMMANDS[words[0]](*words[1:])


if __name__ == '__main__':
    command, args = sys.argv[1], sys.argv[2:]
    if command == 'batch':
        batch(*args)
    else:
        COMMANDS[command](*args)
