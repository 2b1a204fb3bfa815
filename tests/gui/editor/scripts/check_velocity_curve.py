#!/usr/bin/env python3
"""Checks the velocity curve drawn into a PNG against the curve worked out here by
velocity_bezier.py: each of its N points (x, y) lies at (left + int(x w),
bottom - int(y h)) kept inside the curve area, and the drawn line (two pixels wide,
smoothed) must put a pixel near the curve's colour within a pixel of that place.

Usage: check_velocity_curve.py PNG LEFT TOP W H R,G,B X Y G B
Exit status 0 when every point is drawn; the missing ones are printed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_part_editor_pngs import read_png  # noqa: E402
from velocity_bezier import curve  # noqa: E402

TOLERANCE = 90


def main():
    png = sys.argv[1]
    left, top, w, h = (int(v) for v in sys.argv[2:6])
    colour = tuple(int(v) for v in sys.argv[6].split(","))
    x1, y1, gain, bias = (float(v) for v in sys.argv[7:11])
    _, _, rows = read_png(png)
    bottom = top + h
    missing = []
    for k, (x, y) in enumerate(curve(x1, y1, gain, bias, 40)):
        px = min(max(left + int(x * w), left), left + w)
        py = min(max(bottom - int(y * h), top), bottom)
        found = False
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                qx, qy = min(px + dx, left + w - 1), min(py + dy, bottom - 1)
                p = rows[qy][qx]
                if sum(abs(p[c] - colour[c]) for c in range(3)) <= TOLERANCE:
                    found = True
        if not found:
            missing.append("point %d (%.4f, %.4f) at (%d, %d): %r" % (k, x, y, px, py, rows[py][px]))
    for m in missing:
        print(m)
    print("%d of 40 points drawn" % (40 - len(missing)))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
