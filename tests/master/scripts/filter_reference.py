#!/usr/bin/python3
"""Reference figures for the layer-filter and glide checks, one query per
input line, one number per output line.

  loss ORDER FC F     attenuation in dB at F of an all-pole low-pass of the
                      nominal ORDER (maximally flat) with its corner at FC
  glide F0 F1 KNOB RATE T
                      the frequency at T seconds of a glide from F0 to F1
                      whose time knob is KNOB: the glide runs
                      int(KNOB^2 * 2 * RATE) * 4 frames, less one block of
                      128 frames, linearly in frequency ratio
"""
import sys

import numpy as np


def loss(order, fc, f):
    x = np.asarray(f, dtype=np.float64) / fc
    return 10.0 * np.log10(1.0 + x ** (2 * order))


def glide(f0, f1, knob, rate, t):
    frames = int(knob * knob * 2.0 * rate) * 4 - 128
    start_ratio = f0 / f1
    done = np.clip(t * rate / frames, 0.0, 1.0)
    return f1 * (start_ratio + (1.0 - start_ratio) * done)


for line in sys.stdin:
    fields = line.split()
    if not fields:
        continue
    if fields[0] == "loss":
        print("%.6f" % loss(int(fields[1]), float(fields[2]), float(fields[3])))
    elif fields[0] == "glide":
        print("%.6f" % glide(*map(float, fields[1:6])))
    else:
        print("nan")
