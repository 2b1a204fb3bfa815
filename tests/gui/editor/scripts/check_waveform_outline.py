#!/usr/bin/env python3
"""Checks a waveform selector's curve in a rendered window against a sine of PERIOD
points that rises through zero at point START, drawn over POINTS points as the
selector draws its points. At every crest, trough and zero crossing of the sine, the
curve's line in the point's column (its run of near-white pixels nearest the point)
must pass through the point and reach no farther than the neighbouring points, with
the two-pixel line's upright thickness on each segment. The PNG is read with zlib and
struct only (check_part_editor_pngs.read_png).

Usage: check_waveform_outline.py WINDOW_PNG LEFT TOP HEIGHT FRACTION GAIN MARGIN POINTS PERIOD START
LEFT, TOP: the selector's corner in the window. Prints "i expected run-top run-bottom"
per point checked and exits with 1 when a point is off or missing, or fewer than 8
crests and troughs were checked.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_part_editor_pngs import read_png  # noqa: E402


def main():
    png = sys.argv[1]
    left, top, height, fraction, gain = (float(v) for v in sys.argv[2:7])
    margin, points = int(sys.argv[7]), int(sys.argv[8])
    period, start = float(sys.argv[9]), float(sys.argv[10])
    samples = [math.sin(2 * math.pi * (i - start) / period) for i in range(points)]
    peak = max(abs(s) for s in samples)
    half = height * fraction / 2
    scale = 0.9 / max(0.1, peak)
    band_top = int(top)
    band_bottom = int(top + height * fraction + 4)
    _, _, rows = read_png(png, band_bottom + 1)
    crests = [i for i in range(points) if abs(samples[i]) >= 0.9 * peak]
    crossings = [i for i in range(points) if abs(samples[i]) <= 0.1 * peak]
    ok = len(crests) >= 8
    def y_of(i):
        return top + half - gain * half * scale * samples[i] + 2

    for i in crests + crossings:
        x = int(left + margin + i + 1)
        expected = y_of(i)
        # A segment of the two-pixel line is sqrt(1 + slope^2) pixels thick upright,
        # and anti-aliasing lights one more pixel.
        low, high = expected - 2.5, expected + 2.5
        for j in (i - 1, i + 1):
            if 0 <= j < points:
                reach = math.sqrt(1 + (y_of(j) - expected) ** 2) + 1.5
                low, high = min(low, y_of(j) - reach), max(high, y_of(j) + reach)
        lit = [y for y in range(band_top, band_bottom) if min(rows[y][x][:3]) > 200]
        if not lit:
            print(i, "%.1f" % expected, "none")
            ok = False
            continue
        nearest = min(lit, key=lambda y: abs(y - expected))
        run = [nearest]
        while run[0] - 1 in lit:
            run.insert(0, run[0] - 1)
        while run[-1] + 1 in lit:
            run.append(run[-1] + 1)
        through = run[0] - 1.5 <= expected <= run[-1] + 1.5
        fits = through and run[0] >= low and run[-1] <= high
        print(i, "%.1f" % expected, run[0], run[-1], "" if fits else "off")
        ok = ok and fits
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
