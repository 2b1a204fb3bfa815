#!/usr/bin/python3
"""Reference for the five-control envelope form, in 32-bit floats.

A control s (clamped to 0..1) is stored as the time t = s * s / 5 and read
back as s = sqrt(5 t). Kind 1 builds four points (the decay and the hold are
the same segment, the hold wins), kind 2 five. Prints one line per case:

    kind a d h s r | t1 .. tn | a' d' h' s' r'

with the point times after the rebuild and the controls read back.
"""
import numpy as np

f32 = np.float32

CASES = [
    (1, 0.0, 0.0, 0.0, 0.5, 0.0),
    (1, 0.25, 0.5, 0.5, 0.75, 1.0),
    (1, 1.0, 0.3, 0.3, 1.0, 0.1),
    (1, 1.7, 0.2, 0.2, 0.4, -0.3),
    (1, 0.05, 0.9, 0.9, 0.0, 0.6),
    (2, 0.0, 0.0, 0.0, 0.5, 0.0),
    (2, 0.1, 0.2, 0.3, 0.6, 0.4),
    (2, 0.9, 1.0, 0.7, 0.25, 1.0),
    (2, -1.0, 2.0, 0.5, 0.8, 0.35),
]


def to_time(s):
    c = min(max(f32(s), f32(0)), f32(1))
    return f32(f32(c * c) / f32(5))


def to_control(t):
    return f32(np.sqrt(f32(f32(5) * t))) if t > 0 else f32(0)


for kind, a, d, h, s, r in CASES:
    n = 3 if kind == 1 else 4
    times = [f32(0)] * (n + 1)
    times[1] = to_time(a)
    times[2] = f32(times[1] + to_time(d))
    times[n - 1] = f32(times[n - 2] + to_time(h))
    times[n] = f32(times[n - 1] + to_time(r))
    back = [
        to_control(times[1]),
        to_control(f32(times[2] - times[1])),
        to_control(f32(times[n - 1] - times[n - 2])),
        f32(s),
        to_control(f32(times[n] - times[n - 1])),
    ]
    print(kind, a, d, h, s, r, "|", " ".join(repr(float(t)) for t in times[1:]), "|",
          " ".join(repr(float(v)) for v in back))
