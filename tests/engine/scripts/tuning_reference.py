#!/usr/bin/python3
"""Writes tests/engine/data/tuning-reference.txt: a hand-written tuning file
(CR LF lines) and, computed here in double precision, the note frequencies a
reader of it must hold and the pitch ratios a voice start must hand a voice
for centre notes 36 to 84, tracking amounts and inversion.

Tuning file rules: "note n=v" in a [Tuning] section is v cents (whole), in
[Exact Tuning] v exact cents; the deviation s = (v - 100 n) / 100 semitones
splits into whole semitones w (truncated towards 0) and a rest r; the note
sounds at the equal-tempered frequency of n + w (note 57 = 440 Hz) times
1 + 0.05946 r for r > 0, 1 + 0.056123 r otherwise. Notes the file does not
name stay equal-tempered.
"""
import math
import os

TUN_LINES = [
    "; a hand-written scale for the part's tuning tests",
    "[Tuning]",
    "note 60=6010",
    "note 61=6080",
    "note 62=6350",
    "note 64=6390",
    "note 36=3525",
    "[Exact Tuning]",
    "note 67=6712.5",
    "note 69=6850.25",
    "note 84=8333.5",
]


def equal_tempered(n):
    n = max(0, min(127, n))
    return 440.0 * 2.0 ** ((n - 57) / 12.0)


def table():
    f = [equal_tempered(n) for n in range(128)]
    exact = False
    for line in TUN_LINES:
        if line.startswith(";"):
            continue
        if line.lower().startswith("[exact tuning]"):
            exact = True
            continue
        if line.lower().startswith("[tuning]"):
            exact = False
            continue
        name, value = line[4:].split("=")
        n = int(name)
        v = float(value) if exact else float(int(value))
        s = (v - 100.0 * n) / 100.0
        w = math.trunc(s)
        r = s - w
        factor = 1.0 + r * 0.05946 if r > 0 else 1.0 + r * 0.056123
        f[n] = equal_tempered(n + w) * factor
    return f


def ratio(f, centre, tracking, inverted, note):
    played = centre + (note - centre) * tracking
    n = math.floor(played)
    frac = played - n
    def r(k):
        return f[max(0, min(127, k))] / f[centre]
    value = r(n) + (r(n + 1) - r(n)) * frac
    return 1.0 / value if inverted else value


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "data", "tuning-reference.txt")
    f = table()
    et = [equal_tempered(n) for n in range(128)]
    with open(out, "w") as o:
        o.write("# written by tests/engine/scripts/tuning_reference.py\n")
        for line in TUN_LINES:
            o.write("tun %s\n" % line)
        for n in range(128):
            o.write("freq %d %.9g\n" % (n, f[n]))
        centres = [36, 48, 60, 72, 84]
        for table_name, t in (("file", f), ("equal", et)):
            for step, centre in enumerate(centres):
                for tracking in (1.0, 0.5, 0.25, 1.5):
                    for inverted in (0, 1):
                        for note in (30.0, 36.0, 55.5, 60.0, 61.25, 66.75, 84.0, 90.5):
                            o.write("ratio %s %d %g %d %g %.9g\n" % (
                                table_name, step, tracking, inverted, note,
                                ratio(t, centre, tracking, inverted, note)))


if __name__ == "__main__":
    main()
