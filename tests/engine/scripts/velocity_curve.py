#!/usr/bin/python3
"""Reference velocity tables from a quadratic Bezier curve.

The curve through (0, 0), (a, b), (1, 1) is sampled at 40 parameters
t = s / 39 (held below 0.9999), each point kept at least as far right and
as high as the one before, the ends pinned to the control points. Every y
becomes y * (1 + (2g - 1)) + (c - 0.5). Entry k is the curve's y at
x = k / 127 (straight lines between the points, the lowest or highest y
outside them) times 127, rounded and clamped to 0 .. 127.

Prints one line per case: a b g c | 128 entries.
"""

CASES = [
    (0.5, 0.5, 0.5, 0.5),
    (0.2, 0.8, 0.5, 0.5),
    (0.8, 0.1, 0.5, 0.5),
    (0.3, 0.6, 0.75, 0.4),
    (0.9, 0.9, 0.25, 0.7),
    (0.0, 1.0, 1.0, 0.0),
]


def table(a, b, g, c):
    ctrl = [(0.0, 0.0), (a, b), (1.0, 1.0)]
    pts = []
    rx, ry = 0.0, 0.0
    for s in range(40):
        t = min(s / 39.0, 0.9999)
        u = 1.0 - t
        x = u * u * ctrl[0][0] + 2 * t * u * ctrl[1][0] + t * t * ctrl[2][0]
        y = u * u * ctrl[0][1] + 2 * t * u * ctrl[1][1] + t * t * ctrl[2][1]
        rx, ry = max(rx, x), max(ry, y)
        pts.append([rx, ry])
    pts[0] = list(ctrl[0])
    pts[-1] = list(ctrl[2])
    for p in pts:
        p[1] = p[1] * (1.0 + (2 * g - 1)) + (c - 0.5)
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    out = []
    for k in range(128):
        x = k / 127.0
        if x < min(xs):
            y = min(ys)
        elif x > max(xs):
            y = max(ys)
        else:
            y = None
            for i in range(1, len(pts)):
                (x0, y0), (x1, y1) = pts[i - 1], pts[i]
                if x0 != x1 and x0 <= x <= x1:
                    y = y0 + (x - x0) * (y1 - y0) / (x1 - x0)
                    break
        e = int(y * 127.0 + 0.5) if y * 127.0 + 0.5 >= 0 else 0
        out.append(max(0, min(127, e)))
    return out


for case in CASES:
    print(" ".join(str(v) for v in case), "|", " ".join(str(e) for e in table(*case)))
