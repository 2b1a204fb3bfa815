#!/usr/bin/python3
"""Prints the onsets (frame numbers) of a float32 mono file: the frames where
|x| rises above a threshold after at least `quiet` frames below it.

usage: onsets.py file.f32 threshold quiet"""
import sys

import numpy as np

x = np.abs(np.fromfile(sys.argv[1], dtype=np.float32))
threshold, quiet = float(sys.argv[2]), int(sys.argv[3])
loud = np.flatnonzero(x > threshold)
onsets = []
last = -quiet - 1
for i in loud:
    if i - last > quiet:
        onsets.append(int(i))
    last = i
print(" ".join(str(o) for o in onsets))
