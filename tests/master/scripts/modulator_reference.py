#!/usr/bin/python3
"""Reference figures for the layer modulator tests, independent of the
product. One query a line on stdin, one line of numbers out per query:

  bessel BETA          J1(BETA) / J0(BETA): a sine-modulated carrier's first
                       sideband over its carrier (scipy.special.jv)
  unison SPREAD RANGE  the eight voice ratios r0 .. r7 of the unison stack
                       for a spread value (0..1) and a range value (below
                       0.001: the narrow range, a whole tone either way;
                       else the wide range, an octave either way)
"""
import sys

from scipy.special import jv


def clamp01(x):
    return min(max(x, 0.0), 1.0)


def bessel(beta):
    beta = float(beta)
    return [jv(1, beta) / jv(0, beta)]


def unison(spread, spread_range):
    m = clamp01(float(spread))
    tone_up, tone_down = 0.12246, 0.1090997
    if abs(float(spread_range)) < 0.001:
        f = 0.45 * 0.994 * m + 0.005
        up, down = tone_up * f, tone_down * f
    else:
        f = 0.994 * m + 0.005
        if m > 0.5:
            t = f - 0.5
            up = tone_up + 2.0 * t * (1.0 - tone_up)
            down = tone_down + 2.0 * t * (0.5 - tone_down)
        else:
            up, down = 2.0 * f * tone_up, 2.0 * f * tone_down
    u = 2.0 * (f - 0.5)
    weights = [1.0, 0.75 - 0.25 * u if u > 0 else 0.75, 0.5, 0.25 + 0.25 * u if u > 0 else 0.25]
    ratios = []
    for w in weights:
        ratios += [1.0 + up * w, 1.0 - down * w]
    return ratios


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    values = {"bessel": bessel, "unison": unison}[words[0]](*words[1:])
    print(" ".join("%.9g" % v for v in values))
