#!/usr/bin/env python3
"""The levels of the first harmonics of a rendered note, relative to its fundamental
(the strongest bin of the spectrum), as numpy's FFT measures them (Hann window, the
strongest bin within 3 % of each harmonic's frequency).

Usage: harmonic_levels.py RENDER.f32 RATE BLOCK COUNT
RENDER.f32: blocks of BLOCK left samples followed by BLOCK right samples (float32);
the left channel is measured. Prints the levels in dB of harmonics 2 .. COUNT, one a
line.
"""
import sys

import numpy as np


def main():
    path, rate, block, count = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    data = np.fromfile(path, dtype=np.float32).astype(np.float64)
    left = data.reshape(-1, 2, block)[:, 0, :].reshape(-1)
    # The held part of the note, past its attack.
    left = left[len(left) // 4: 3 * len(left) // 4]
    spectrum = np.abs(np.fft.rfft(left * np.hanning(len(left))))
    freqs = np.fft.rfftfreq(len(left), 1.0 / rate)
    f0 = freqs[1 + np.argmax(spectrum[1:])]

    def level(f):
        band = (freqs > f * 0.97) & (freqs < f * 1.03)
        return spectrum[band].max()

    fundamental = level(f0)
    for k in range(2, count + 1):
        print("%.2f" % (20 * np.log10(level(k * f0) / fundamental + 1e-12)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
