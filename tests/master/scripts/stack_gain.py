#!/usr/bin/python3
"""Crossfade gain of a stack zone for a split value, one case per input line:
"left right left_ramp right_ramp t"; prints one gain per line."""
import sys

def gain(left, right, lramp, rramp, t):
    t = min(127, max(0, t))
    if left <= t <= left + lramp:
        v = 1.0 if lramp == 0 else abs((t - left) / lramp)
    elif right - rramp <= t < right:
        v = 1.0 if rramp == 0 else abs((right - t) / rramp)
    else:
        v = 1.0 if left <= t < right else 0.0
    return 1.0 - (1.0 - min(1.0, v)) ** 2

for line in sys.stdin:
    fields = line.split()
    if len(fields) == 5:
        print("%.9f" % gain(*map(int, fields)))
