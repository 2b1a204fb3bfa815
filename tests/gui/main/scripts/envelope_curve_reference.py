"""Reference raster of one envelope segment as the curve view draws it.

Computed from the view's coordinate rules and the shape formulas alone: the power
and exponential curves, the bump and the multi-pulse shapes evaluated at the pixel
columns, and the geometric shapes (ellipse quarters, pulses, spikes, steps) traced
exactly. Arguments: W H hw hh span start scale shape curvature t0 v0 t1 v1 col0 col1.
Prints, for each device column col0..col1, "col exact: y ... | near: y ..." with the
device y of the path inside that column and within the stroke's reach of it.
"""
import math
import sys

import numpy as np

(W, H, hw, hh, span, start, scale, shape, c, t0, v0, t1, v1, col0, col1) = sys.argv[1:]
W, H, hw, hh = float(W), float(H), int(hw), int(hh)
span, start, scale, c = float(span), float(start), float(scale), float(c)
t0, v0, t1, v1 = float(t0), float(v0), float(t1), float(v1)
shape, col0, col1 = int(shape), int(col0), int(col1)


def handle_left(t):
    return min((t - start) * (W - hw) / span - 1, W - hw)


def handle_top(v):
    return (1 - v) * (H - hh + 1)


def centre(t, v):
    return math.floor(handle_left(t) + hw / 2), math.floor(handle_top(v) + hh / 2)


def level_y(v):
    return math.floor(handle_top(v) + hh / 2)


x0, y0 = centre(t0, v0)
x1, y1 = centre(t1, v1)
mid = min(int((handle_left(t1) + x0) / 2 + 2), W - hw)


def fixed_level(code):
    return {4: 0.9, 8: 0.9, 5: 0.75, 9: 0.75, 6: 0.5, 10: 0.5}.get(code, c)


def power_curve(p, e):
    cc = (abs(e - 0.00001) + 9.999909 - abs(e - 9.9999)) * 0.5
    n = int(cc)
    frac = cc - n
    return p ** n + frac * (p ** (n + 1) - p ** n)


def exponential_curve(p, e):
    floor_value = 2.0 ** (-3.3149889 * e)
    return (2.0 ** ((p * e - e) * 3.3149889) - floor_value) / (1 - floor_value)


def bent(p):
    e = (max(c, 1 - c) - 0.5) * 18 + (1.0 if shape == 14 else 0.1)
    f = power_curve if shape == 14 else exponential_curve
    return 1 - f(1 - p, e) if c < 0.5 else f(p, e)


def segment_value(p):
    if shape in (20, 21):
        if p > 0.999:
            return v1
        k = int((5.9999 if shape == 21 else 7.9999) * p)
        if k & 1:
            return 0.0
        return c if k == 0 else (0.75 * c if k == 4 else 0.5 * c)
    u = 2 * c - 1
    a = u * ((1 - v0) if u > 0 else v0)
    b = u * ((1 - v1) if u > 0 else v1)
    s = math.sin(math.pi * p) ** 3
    return p * (v1 + b * s) + (1 - p) * (v0 + a * s)


def quarter(cx, cy, rx, ry, a0, a1):
    return [(cx + rx * math.cos(a), cy + ry * math.sin(a)) for a in np.linspace(a0, a1, 2000)]


path = [(x0, y0)]
if x0 == x1:
    path.append((x1, y1))
elif shape in (1, 2):
    if y0 == y1:
        path.append((x1, y1))
    elif shape == 1:
        path += quarter(x0, y1, x1 - x0, y1 - y0, -math.pi / 2, 0)
    else:
        path += quarter(x1, y0, x0 - x1, y1 - y0, 0, math.pi / 2)
elif 3 <= shape <= 6:
    y = level_y(fixed_level(shape))
    path += [(x0, y), (mid, y), (mid, y1), (x1, y1)]
elif 7 <= shape <= 10:
    y = level_y(fixed_level(shape))
    path.append((x0, y))
    path += quarter(mid, y, x0 - mid, y1 - y, 0, math.pi / 2) if mid > x0 else [(mid, y1)]
    path.append((x1, y1))
elif shape == 11:
    path += [(x1, y0), (x1, y1)]
elif shape in (12, 13, 15, 16, 17):
    y = level_y(0.0 if shape == 12 else 1.0)
    path += [(mid, y0), (mid, y), (x1, y), (x1, y1)]
elif shape in (14, 18):
    if y0 == y1:
        path.append((x1, y1))
    else:
        xs = np.arange(x0 + 1 / scale, x1, 1 / scale)
        path += [(x, y0 + (y1 - y0) * bent((x - x0) / (x1 - x0))) for x in xs]
        path.append((x1, y1))
elif 19 <= shape <= 21:
    xs = np.arange(x0, x1, 1 / scale)
    path = [(x, (H + 1) - segment_value((x - x0) / (x1 - x0)) * (H + 1)) for x in xs]
    path.append((x1, (H + 1) - segment_value(1.0) * (H + 1)))
else:
    path.append((x1, y1))

# Dense samples along the path, in device pixels.
samples = []
for (ax, ay), (bx, by) in zip(path, path[1:]):
    length = math.hypot(bx - ax, by - ay)
    count = max(2, int(length * scale * 8))
    for k in np.linspace(0, 1, count):
        samples.append((scale * (ax + (bx - ax) * k), scale * (ay + (by - ay) * k)))
samples = np.array(samples)

reach = scale * 1.0 + 1.0  # half the stroke's width, and one pixel
for col in range(col0, col1 + 1):
    xc = col + 0.5
    dx = np.abs(samples[:, 0] - xc)
    exact = sorted(set(np.round(samples[dx <= 0.5, 1], 1)))
    near = sorted(set(np.round(samples[dx <= reach, 1], 1)))
    print(col, "exact:", *exact, "| near:", *near)
