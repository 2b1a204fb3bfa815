#!/usr/bin/python3
"""Counts the onsets in a raw file of 32-bit floats: places where the signal
rises through half of its peak after at least `gap` silent samples."""
import sys

import numpy as np

samples = np.fromfile(sys.argv[1], dtype=np.float32)
gap = int(sys.argv[2]) if len(sys.argv) > 2 else 1
if samples.size == 0 or np.max(np.abs(samples)) == 0.0:
    print(0)
    sys.exit(0)
loud = np.abs(samples) > 0.5 * np.max(np.abs(samples))
rises = np.flatnonzero(loud[1:] & ~loud[:-1]) + 1
if loud[0]:
    rises = np.concatenate(([0], rises))
# A rise counts when the samples before it were quiet for `gap` samples.
quiet_before = [r for r in rises if r < gap or not loud[max(0, r - gap):r].any()]
print(len(quiet_before))
