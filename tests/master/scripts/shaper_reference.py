#!/usr/bin/python3
"""Figures for the layer shaping tests, independent of the product: the
sine-fold shaper transcribed from its formulas, and spectra and channel
levels of rendered signals by numpy.

  shaper_reference.py shaper STEP DEPTH GAIN AMP HZ RATE COUNT
        prints the levels in dB of the partials 1 to COUNT of AMP x sin at HZ,
        sampled at RATE, through the shaper of the type step STEP (family
        STEP // 6 + 1, kind STEP % 6 + 1) at fold rate DEPTH, input gain GAIN
        and a fully wet mix, measured as `partials` measures
  shaper_reference.py fit STEP DEPTH UNITY L1 .. L10
        prints the amplitude A of the sine at the shaper's input that best
        explains the levels L1 .. L10 (dB) of the first ten harmonics heard
        through the shaper of the type step at fold rate DEPTH (input gain
        1, fully wet), given that the same sine with the shaper off is heard
        at UNITY dB: the gain after the shaper is UNITY - 20 log10 A; then
        the largest miss in dB over the harmonics the curve holds within
        50 dB of its input
  shaper_reference.py partials RAW RATE START LENGTH HZ COUNT
        prints the levels in dB of the partials 1 to COUNT of the note at HZ
        over LENGTH seconds from START of a file of float32 samples (a
        Blackman-Harris window)
  shaper_reference.py levels LEFT RIGHT RATE START LENGTH
        prints the RMS levels in dB of the two float32 files over the span
  shaper_reference.py balance LEFT RIGHT RATE START LENGTH FRAME
        prints the rate in Hz of the strongest swing (0.5 to 20 Hz) of the
        left-minus-right level in dB over frames of FRAME seconds, then the
        swing's size in dB (largest minus smallest frame)
"""
import json
import sys

import numpy as np

TABLE = np.sin((np.arange(16384, dtype=np.float32) * np.float32(452.38934) *
                np.float32(6.1031431e-05)).astype(np.float32)).astype(np.float32)
TABLE = np.append(TABLE, np.float32(-0.027613753))


def sine(x):
    x = np.where(x < 0.0, np.pi - x, x)
    p = (x.astype(np.float32) * np.float32(16385) * np.float32(0.00221048528)).astype(np.float64)
    i = np.minimum(p.astype(np.int64), 16383)
    return TABLE[i] + (TABLE[i + 1] - TABLE[i]) * (p - i)


def ceiling(y):
    knee_curve, top, start, end = 1.678322, 2.979167, 2.68125, 3.277083
    m = np.abs(y)
    bent = np.where(m > end, top, (knee_curve * (m - start) * -0.5 + 1.0) * (m - start) + start)
    return np.where(m >= start, np.sign(y) * bent, y)


def q(v):
    return np.floor(24.0 * v) / 24.0


def shape(y, family, kind, rate):
    s = sine
    if family == 2:
        P, Q, R = 4 * np.pi * rate * y, 6 * np.pi * rate * y, 8 * np.pi * rate * y
        if kind == 1:
            return s(P) * (0.5 * s(Q) + 0.5) * (0.5 * s(R) + 0.5)
        if kind == 2:
            return q(s(P)) * (0.5 * q(s(Q)) + 0.5) * (0.5 * q(s(R)) + 0.5)
        if kind == 3:
            f = lambda X: np.abs(s(X) + s(2 * X))  # noqa: E731
            return 0.5 * f(P) * (0.25 * f(Q) + 0.5) * (0.25 * f(R) + 0.5)
        if kind == 4:
            f = lambda X: 2 * s(2 * X) ** 2 - 1  # noqa: E731
            return f(P) * (0.5 * f(Q) + 0.5) * (0.5 * f(R) + 0.5)
        if kind == 5:
            f = lambda X: s(2 * X) * s(3 * X) * s(4 * X)  # noqa: E731
            return f(P) * (0.5 * f(Q) + 0.5) * (0.5 * f(R) + 0.5)
        f = lambda X: s(X) ** 2 * s(2 * X)  # noqa: E731
        return f(P) * (0.5 * f(Q) + 0.5) * (0.5 * f(R) + 0.5)
    P, U = 12 * np.pi * rate * y + 1.5707964, np.pi * y
    if kind == 1:
        return (0.5 * s(P) + 0.5) * s(U)
    if kind == 2:
        return (0.5 * q(s(P)) + 0.5) * q(s(U))
    if kind == 3:
        return (0.25 * np.abs(s(P) + s(2 * P)) + 0.5) * (0.5 * np.abs(s(U) + s(2 * U)))
    if kind == 4:
        return (0.5 * (2 * s(2 * P) ** 2 - 1) + 0.5) * (2 * s(2 * U) ** 2 - 1)
    if kind == 5:
        return (0.5 * s(2 * P) * s(3 * P) * s(4 * P) + 0.5) * s(U)
    return (0.5 * s(P) ** 2 * s(2 * P) + 0.5) * s(U)


def levels_of(x, rate, hz, count):
    return levels_matrix(len(x), rate, hz, count) @ x


_MATRICES = {}


def levels_matrix(n, rate, hz, count):
    """Rows that give the partials' levels as `levels_of` measures them,
    applied through log magnitudes by `levels_of`."""
    key = (n, rate, hz, count)
    if key not in _MATRICES:
        _MATRICES[key] = _Levels(n, rate, hz, count)
    return _MATRICES[key]


class _Levels:
    def __init__(self, n, rate, hz, count):
        i = np.arange(n)
        w = 0.35875 - 0.48829 * np.cos(2 * np.pi * i / n) + 0.14128 * np.cos(4 * np.pi * i / n) - \
            0.01168 * np.cos(6 * np.pi * i / n)
        t = i / rate
        self.rows = np.array([w * np.exp(-2j * np.pi * hz * h * t) for h in range(1, count + 1)])
        self.scale = 2.0 / np.sum(w)

    def __matmul__(self, x):
        return list(20.0 * np.log10(np.abs(self.rows @ x) * self.scale + 1e-12))


def shaped_levels(step, depth, gain, amp, hz, rate, count, seconds=0.3):
    family, kind = step // 6 + 1, step % 6 + 1
    n = int(seconds * rate)
    y = ceiling(amp * np.sin(2 * np.pi * hz * np.arange(n) / rate) * gain)
    x = shape(y, family, kind, depth) if family in (1, 2) else y
    return levels_of(x, rate, hz, count)


def shaper(step, depth, gain, amp, hz, rate, count):
    levels = shaped_levels(int(step), float(depth), float(gain), float(amp), float(hz), float(rate), int(count))
    print(json.dumps([round(v, 3) for v in levels]))


def fit(step, depth, unity, *heard):
    heard = [float(v) for v in heard]

    def miss(amp):
        ref = shaped_levels(int(step), float(depth), 1.0, amp, 220.0, 48000.0, len(heard), 0.1)
        gain = float(unity) - 20.0 * np.log10(amp)
        return max(abs(h - (r + gain)) for h, r in zip(heard, ref) if r - 20.0 * np.log10(amp) > -50.0)

    # The levels swing fast with the amplitude: a fine search throughout.
    best = min(np.arange(0.2, 1.4, 0.001), key=miss)
    best = min(np.arange(best - 0.001, best + 0.001, 0.0001), key=miss)
    print(json.dumps([round(float(best), 4), round(float(miss(best)), 3)]))


def span(path, rate, start, length):
    x = np.fromfile(path, dtype=np.float32).astype(np.float64)
    first = int(round(float(start) * float(rate)))
    return x[first:first + int(round(float(length) * float(rate)))]


def partials(path, rate, start, length, hz, count):
    x = span(path, rate, start, length)
    print(json.dumps([round(v, 3) for v in levels_of(x, float(rate), float(hz), int(count))]))


def rms_db(x):
    return 20.0 * np.log10(np.sqrt(np.mean(x * x)) + 1e-15)


def levels(left, right, rate, start, length):
    print(json.dumps([round(rms_db(span(left, rate, start, length)), 3),
                      round(rms_db(span(right, rate, start, length)), 3)]))


def balance(left, right, rate, start, length, frame):
    lx, rx = span(left, rate, start, length), span(right, rate, start, length)
    size = int(round(float(frame) * float(rate)))
    series = np.array([rms_db(lx[i:i + size]) - rms_db(rx[i:i + size])
                       for i in range(0, len(lx) - size + 1, size)])
    d = series - series.mean()
    t = np.arange(len(d)) * float(frame)
    rates = np.arange(0.5, 20.0, 0.01)
    power = [abs(np.sum(d * np.exp(-2j * np.pi * f * t))) for f in rates]
    print(json.dumps([round(float(rates[int(np.argmax(power))]), 3), round(float(series.max() - series.min()), 3)]))


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    {"shaper": shaper, "fit": fit, "partials": partials, "levels": levels, "balance": balance}[command](*args)
