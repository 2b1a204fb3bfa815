#!/usr/bin/env python3
"""Checks pixels against ImageMagick's own decode of a PNG.

  check_pixels.py same RAW WIDTH HEIGHT PNG
      RAW holds WIDTH x HEIGHT pixels as alpha, red, green, blue bytes (opaque
      pictures); each channel must match ImageMagick's 8-bit decode of PNG within 1.
  check_pixels.py probe PNG X,Y,RRGGBB ...
      each pixel of the rendered PNG at X,Y must have that colour within 3.
  check_pixels.py frame PNG X,Y SIDE FILM INDEX
      the SIDE x SIDE square of the rendered PNG at X,Y must be frame INDEX of the
      film FILM (square frames stacked top to bottom), cut out by ImageMagick,
      each channel within 3.
  check_pixels.py like PNG SOURCE X,Y,SX,SY ...
      each pixel of the rendered PNG at X,Y must match the pixel of the picture
      SOURCE at SX,SY (both decoded by ImageMagick), each channel within 3.
  check_pixels.py squares PNG SIDE same|differ X1,Y1 X2,Y2
      the SIDE x SIDE squares of the PNG at X1,Y1 and X2,Y2 must be alike (each
      channel within 3) or differ somewhere by more than that.
Prints "ok" or the first difference and exits 1.
"""
import subprocess
import sys

CONVERT = "/usr/bin/convert"


def decode(png, crop=None):
    cmd = [CONVERT, png]
    if crop:
        cmd += ["-crop", crop, "+repage"]
    cmd += ["-depth", "8", "rgba:-"]
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE).stdout


def same(raw_path, width, height, png):
    raw = open(raw_path, "rb").read()
    ref = decode(png)
    if len(raw) != width * height * 4 or len(ref) != width * height * 4:
        print("sizes differ: %d %d" % (len(raw), len(ref)))
        return 1
    for p in range(width * height):
        a, r, g, b = raw[4 * p:4 * p + 4]
        rr, rg, rb, ra = ref[4 * p:4 * p + 4]
        for got, want in ((a, ra), (r, rr), (g, rg), (b, rb)):
            if abs(got - want) > 1:
                print("pixel %d,%d: %s against %s" % (p % width, p // width, (r, g, b, a), (rr, rg, rb, ra)))
                return 1
    print("ok")
    return 0


def probe(png, probes):
    for probe_text in probes:
        x, y, colour = probe_text.split(",")
        want = bytes.fromhex(colour)
        got = decode(png, "1x1+%s+%s" % (x, y))[:3]
        if any(abs(g - w) > 3 for g, w in zip(got, want)):
            print("at %s,%s: %s against %s" % (x, y, got.hex(), colour))
            return 1
    print("ok")
    return 0


def frame(png, at, side, film, index):
    x, y = at.split(",")
    got = decode(png, "%dx%d+%s+%s" % (side, side, x, y))
    want = decode(film, "%dx%d+0+%d" % (side, side, index * side))
    if len(got) != len(want) or len(got) != side * side * 4:
        print("sizes differ: %d %d" % (len(got), len(want)))
        return 1
    for p in range(side * side):
        g = got[4 * p:4 * p + 3]
        w = want[4 * p:4 * p + 3]
        if any(abs(a - b) > 3 for a, b in zip(g, w)):
            print("pixel %d,%d: %s against %s" % (p % side, p // side, g.hex(), w.hex()))
            return 1
    print("ok")
    return 0


def squares(png, side, expect, first, second):
    a = decode(png, "%dx%d+%s+%s" % ((side, side) + tuple(first.split(","))))
    b = decode(png, "%dx%d+%s+%s" % ((side, side) + tuple(second.split(","))))
    alike = len(a) == len(b) and all(abs(p - q) <= 3 for p, q in zip(a, b))
    if alike != (expect == "same"):
        print("squares at %s and %s: expected %s" % (first, second, expect))
        return 1
    print("ok")
    return 0


def like(png, source, pairs):
    for pair in pairs:
        x, y, sx, sy = pair.split(",")
        got = decode(png, "1x1+%s+%s" % (x, y))[:3]
        want = decode(source, "1x1+%s+%s" % (sx, sy))[:3]
        if len(got) != 3 or len(want) != 3 or any(abs(g - w) > 3 for g, w in zip(got, want)):
            print("at %s,%s: %s against %s at %s,%s" % (x, y, got.hex(), want.hex(), sx, sy))
            return 1
    print("ok")
    return 0


def main(argv):
    if argv[1] == "like":
        return like(argv[2], argv[3], argv[4:])
    if argv[1] == "squares":
        return squares(argv[2], int(argv[3]), argv[4], argv[5], argv[6])
    if argv[1] == "frame":
        return frame(argv[2], argv[3], int(argv[4]), argv[5], int(argv[6]))
    if argv[1] == "same":
        return same(argv[2], int(argv[3]), int(argv[4]), argv[5])
    return probe(argv[2], argv[3:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
