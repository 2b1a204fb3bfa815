#!/usr/bin/env python3
"""Checks chosen pixels of the part's Main page rendered into a PNG against the bundle
bitmaps it is drawn from and the colours of its texts.

Usage: check_settings_page.py PNG RESOURCES CHECK...
Each CHECK is one of
  bitmap:ID:BX:BY:WX:WY   the window pixel (WX, WY) equals pixel (BX, BY) of bmpID.png
  ink:L:T:R:B:R,G,B:N     at least N pixels of the window rectangle L,T..R,B lie within
                          70 of the colour (a text or bar drawn in it)
  noink:L:T:R:B:R,G,B     no pixel of the rectangle lies within 70 of the colour
  drawn:ID:OX:OY:L:T:R:B:N  at least N pixels of the rectangle differ from bmpID.png
                          placed at (OX, OY) in the window (something drawn over it)
Exit status 0 when every check holds; the failing ones are printed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_part_editor_pngs import read_png  # noqa: E402


def near(a, b, tolerance):
    return all(abs(int(x) - int(y)) <= tolerance for x, y in zip(a[:3], b[:3]))


def main():
    _, _, rows = read_png(sys.argv[1])
    resources = sys.argv[2]
    cache = {}
    failed = []
    for check in sys.argv[3:]:
        kind, *fields = check.split(":")
        if kind == "bitmap":
            bid, bx, by, wx, wy = (int(v) for v in fields)
            if bid not in cache:
                cache[bid] = read_png(os.path.join(resources, "bmp%05d.png" % bid))[2]
            want = cache[bid][by][bx]
            got = rows[wy][wx]
            if not near(want, got, 3):
                failed.append("%s: window %s, bitmap %s" % (check, got[:3], want[:3]))
        elif kind == "ink":
            left, top, right, bottom = (int(v) for v in fields[:4])
            colour = tuple(int(v) for v in fields[4].split(","))
            need = int(fields[5])
            count = sum(1 for y in range(top, bottom) for x in range(left, right) if near(rows[y][x], colour, 70))
            if count < need:
                failed.append("%s: %d pixels of the colour" % (check, count))
        elif kind == "noink":
            left, top, right, bottom = (int(v) for v in fields[:4])
            colour = tuple(int(v) for v in fields[4].split(","))
            count = sum(1 for y in range(top, bottom) for x in range(left, right) if near(rows[y][x], colour, 70))
            if count:
                failed.append("%s: %d pixels of the colour" % (check, count))
        elif kind == "drawn":
            bid, ox, oy, left, top, right, bottom, need = (int(v) for v in fields)
            if bid not in cache:
                cache[bid] = read_png(os.path.join(resources, "bmp%05d.png" % bid))[2]
            bitmap = cache[bid]
            count = sum(1 for y in range(top, bottom) for x in range(left, right)
                        if not near(rows[y][x], bitmap[y - oy][x - ox], 3))
            if count < need:
                failed.append("%s: %d pixels drawn" % (check, count))
        else:
            failed.append("unknown check " + check)
    for line in failed:
        print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
