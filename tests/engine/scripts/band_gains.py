#!/usr/bin/python3
"""Band gains of a filtered signal against its input.

Arguments: input and output files (raw mono float32 at 44100 Hz) and the
filter's corner in Hz. The first 0.1 s of both is left out (the filter
fades in). Prints two numbers: the gain in dB of the band from 20 Hz to a
quarter of the corner, and of the band from four times the corner to
20 kHz, each the ratio of the summed Welch power spectra.
"""
import sys

import numpy as np
from scipy import signal

RATE = 44100.0


def main():
    x = np.fromfile(sys.argv[1], dtype="<f4").astype(np.float64)
    y = np.fromfile(sys.argv[2], dtype="<f4").astype(np.float64)
    corner = float(sys.argv[3])
    skip = int(RATE * 0.1)
    n = min(len(x), len(y))
    x = x[skip:n]
    y = y[skip:n]
    f, px = signal.welch(x, fs=RATE, nperseg=8192)
    _, py = signal.welch(y, fs=RATE, nperseg=8192)

    def gain(low, high):
        band = (f >= low) & (f <= high)
        return 10.0 * np.log10(np.sum(py[band]) / np.sum(px[band]))

    print("%.3f %.3f" % (gain(20.0, corner / 4.0), gain(corner * 4.0, 20000.0)))


if __name__ == "__main__":
    main()
