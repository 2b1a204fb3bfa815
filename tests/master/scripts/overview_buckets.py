#!/usr/bin/python3
"""Minimum and maximum of n buckets of floor(F / n) frames of a mono float32
file (frames past the last bucket unseen; 999 / -999 for empty buckets).

overview_buckets.py SAMPLES N -> one "min max" line per bucket."""
import sys
import numpy as np

x = np.fromfile(sys.argv[1], dtype='<f4')
n = int(sys.argv[2])
w = len(x) // n
for k in range(n):
    b = x[k * w:(k + 1) * w]
    if len(b) == 0:
        print("999 -999")
    else:
        print("%.9g %.9g" % (float(np.min(b)), float(np.max(b))))
