#!/usr/bin/env python3
"""Spectral measures of notes the product played, for the layer pages' sound checks.

Usage: layer_sound_measures.py RATE F0 FILE...
Each FILE holds 32-bit floats as the test host rendered them: blocks of 512 frames of
the left channel followed by 512 of the right. For each file one line is printed: the
level in dB (full scale 0) of the first 12 harmonics of F0 on the left channel, then
the share in dB of the energy that lies away from the odd harmonics (a triangle wave
has none there). A Blackman-Harris window over 0.05 s to 0.35 s; each level is the
peak within 6 Hz of its frequency.
"""
import sys

import numpy as np
from scipy.signal import get_window

BLOCK = 512


def left_channel(path):
    data = np.fromfile(path, dtype=np.float32).astype(np.float64)
    blocks = len(data) // (2 * BLOCK)
    return data[: blocks * 2 * BLOCK].reshape(blocks, 2, BLOCK)[:, 0, :].reshape(-1)


def measures(signal, rate, f0):
    start, length = int(0.05 * rate), int(0.3 * rate)
    piece = signal[start : start + length]
    window = get_window("blackmanharris", len(piece))
    spectrum = np.abs(np.fft.rfft(piece * window)) * 2.0 / window.sum()
    freqs = np.fft.rfftfreq(len(piece), 1.0 / rate)
    levels = []
    for n in range(1, 13):
        near = np.abs(freqs - n * f0) <= 6.0
        peak = spectrum[near].max() if near.any() else 0.0
        levels.append(20.0 * np.log10(max(peak, 1e-12)))
    power = spectrum ** 2
    odd = np.zeros(len(freqs), dtype=bool)
    for n in range(1, int(freqs[-1] / f0) + 1, 2):
        odd |= np.abs(freqs - n * f0) <= 12.0
    outside = power[~odd].sum() / max(power.sum(), 1e-30)
    return levels + [10.0 * np.log10(max(outside, 1e-30))]


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    rate, f0 = float(argv[0]), float(argv[1])
    for path in argv[2:]:
        print(" ".join("%.3f" % v for v in measures(left_channel(path), rate, f0)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
