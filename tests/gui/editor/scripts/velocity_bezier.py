#!/usr/bin/env python3
"""The velocity curve worked out on its own: the quadratic Bezier curve through
(0, 0), (X, Y), (1, 1) sampled at N parameters t = s / (N - 1) (t kept below
0.9999), each coordinate never falling below the one before, the first and last
points put back at the ends, then every y turned into y * 2G + B - 0.5.

Usage: velocity_bezier.py X Y G B [N]
Prints N lines "x y". With "--table" after the arguments it prints instead the 128
velocities the part plays for velocities 0 to 127 (the curve read at k / 127 by
straight lines between its points, times 127, rounded and kept in 0..127).
"""
import sys


def curve(x1, y1, gain, bias, n):
    pts = []
    rx, ry = 0.0, 0.0
    for s in range(n):
        t = min(max(s / (n - 1.0), 0.0), 0.9999)
        a, b, c = (1 - t) ** 2, 2 * t * (1 - t), t * t
        px = b * x1 + c
        # The end point is never below the bend point.
        py = b * y1 + c * max(1.0, y1)
        rx, ry = max(rx, px), max(ry, py)
        pts.append([rx, ry])
    pts[0] = [0.0, 0.0]
    pts[-1] = [1.0, 1.0]
    return [(x, y * 2 * gain + bias - 0.5) for x, y in pts]


def y_at(pts, x):
    if x <= pts[0][0]:
        return pts[0][1]
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        if ax != bx and ax <= x <= bx:
            return ay + (x - ax) * (by - ay) / (bx - ax)
    return pts[-1][1]


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    x1, y1, gain, bias = (float(a) for a in args[:4])
    n = int(args[4]) if len(args) > 4 else 40
    pts = curve(x1, y1, gain, bias, n)
    if "--table" in sys.argv:
        for k in range(128):
            t = y_at(pts, k / 127.0) * 127.0
            print(0 if not t >= 0 else 127 if t >= 127 else int(t + 0.5))
        return 0
    for x, y in pts:
        print("%.9g %.9g" % (x, y))
    return 0


if __name__ == "__main__":
    sys.exit(main())
