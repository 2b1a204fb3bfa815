#!/usr/bin/env python3
"""Checks the quad voice mixer pane's drawing against geometry computed here: the
activity markers are filled rectangles at (x + 20 + 6 i, y + 69), 6 x 39, in the
marker colour; each voice's ramp is a trapezoid over its 768 x 55 field (feet on
the bottom, shoulders on the top, x = int(value x 768 + field left)) filled with the
ramp colour at alpha 0x50 over what lies under it. The picture without markers
and shapes ("bare") gives what lies under them. Pixels within 2 pixels of an
edge are not judged.

Usage: check_quad_pixels.py SHOWN BARE PANE_X PANE_Y MARKER_RGB RAMP_RGB
       VELOCITIES RAMPS
VELOCITIES: comma-separated active velocity indexes (the first 18 get markers).
RAMPS: "voice:v0,v1,v2,v3" groups separated by "/".
Exit status 0 when every judged pixel is as computed; the failures are printed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_part_editor_pngs import read_png  # noqa: E402

TOLERANCE = 6
FILL_ALPHA = 0x50 / 255.0


def rgb(text):
    return tuple(int(v) for v in text.split(","))


def blend(over, under):
    return tuple(round(o * FILL_ALPHA + u * (1 - FILL_ALPHA)) for o, u in zip(over, under))


def close(a, b):
    return all(abs(a[i] - b[i]) <= TOLERANCE for i in range(3))


def inside_polygon(px, py, poly):
    """Even-odd rule; poly is a list of (x, y)."""
    inside = False
    n = len(poly)
    for i in range(n):
        x1, y1 = poly[i]
        x2, y2 = poly[(i + 1) % n]
        if (y1 > py) != (y2 > py):
            xs = x1 + (py - y1) * (x2 - x1) / (y2 - y1)
            if px < xs:
                inside = not inside
    return inside


def distance_to_segment(px, py, a, b):
    (x1, y1), (x2, y2) = a, b
    dx, dy = x2 - x1, y2 - y1
    length = dx * dx + dy * dy
    t = 0 if length == 0 else max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / length))
    cx, cy = x1 + t * dx, y1 + t * dy
    return ((px - cx) ** 2 + (py - cy) ** 2) ** 0.5


def main(argv):
    if len(argv) != 9:
        print(__doc__)
        return 2
    _, _, shown = read_png(argv[1])
    _, _, bare = read_png(argv[2])
    x0, y0 = int(argv[3]), int(argv[4])
    marker, ramp = rgb(argv[5]), rgb(argv[6])
    velocities = [int(v) for v in argv[7].split(",") if v]
    failures, judged = [], {"marker": 0, "ramp in": 0, "ramp out": 0}

    for v in velocities[:18]:
        left, top = x0 + 20 + 6 * v, y0 + 69
        for py in range(top + 2, top + 39 - 2):
            for px in range(left + 2, left + 6 - 2):
                judged["marker"] += 1
                if not close(shown[py][px], marker):
                    failures.append("marker %d: pixel %d,%d is %r" % (v, px, py, shown[py][px][:3]))

    for group in argv[8].split("/"):
        voice, values = group.split(":")
        voice = int(voice)
        values = [float(v) for v in values.split(",")]
        left, top = x0 + 20, y0 + 126 + 67 * voice
        bottom = top + 55
        xs = [int(v * 768 + left) for v in values]
        poly = [(xs[0], bottom), (xs[1], top), (xs[2], top), (xs[3], bottom)]
        for py in range(top, bottom):
            for px in range(left, left + 768):
                cx, cy = px + 0.5, py + 0.5
                if any(distance_to_segment(cx, cy, poly[i], poly[(i + 1) % 4]) < 2.0 for i in range(4)):
                    continue
                if cy < top + 1.5 or cy > bottom - 1.5:
                    continue
                under = bare[py][px][:3]
                if inside_polygon(cx, cy, poly):
                    judged["ramp in"] += 1
                    want = blend(ramp, under)
                else:
                    judged["ramp out"] += 1
                    want = under
                if not close(shown[py][px], want):
                    failures.append("voice %d: pixel %d,%d is %r, want %r" % (voice, px, py, shown[py][px][:3], want))

    print("judged: %r" % judged)
    if not all(judged.values()):
        failures.append("a kind of pixel was never judged")
    for f in failures[:40]:
        print(f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
