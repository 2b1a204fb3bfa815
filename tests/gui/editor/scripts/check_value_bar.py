#!/usr/bin/env python3
"""Checks value bars in a rendered PNG against their geometry, computed here on its
own: the inner rectangle is the control inset by 4 pixels; a unipolar bar fills it
from its left edge to left + width x value; a bipolar bar fills from the value's
position to the control's centre and has a 2-pixel line at the centre from the
control's top to its bottom. Pixels within a pixel of an edge are not judged.

Usage: check_value_bar.py PNG INK BACKGROUND BAR...
INK and BACKGROUND are "r,g,b"; each BAR is "x,y,width,height,value,unipolar".
Exit status 0 when every judged pixel is as computed; the failures are printed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_part_editor_pngs import read_png  # noqa: E402

MARGIN = 4
TOLERANCE = 24


def spans(x, y, w, h, value, unipolar):
    """The filled rectangles (left, top, right, bottom) of one bar."""
    il, it, ir, ib = x + MARGIN, y + MARGIN, x + w - MARGIN, y + h - MARGIN
    m = il + (ir - il) * value
    if unipolar:
        return [(il, it, m, ib)]
    c = x + w / 2.0
    bar = (m, it, c, ib) if value < 0.5 else (c, it, m, ib)
    return [bar, (c - 1, y, c + 1, y + h)]


def near(v, edge):
    """An edge on a pixel boundary is drawn crisp; any other may blend the pixels
    around it."""
    return abs(v - edge) < (0.4 if edge == int(edge) else 1.5)


def near_edge(px, py, rects):
    cx, cy = px + 0.5, py + 0.5
    for (l, t, r, b) in rects:
        if r <= l or b <= t:
            continue
        inside_y = t - 1 <= cy <= b + 1
        inside_x = l - 1 <= cx <= r + 1
        if inside_y and (near(cx, l) or near(cx, r)):
            return True
        if inside_x and (near(cy, t) or near(cy, b)):
            return True
    return False


def filled(px, py, rects):
    return any(l < px + 0.5 < r and t < py + 0.5 < b for (l, t, r, b) in rects)


def close(pixel, colour):
    return all(abs(pixel[i] - colour[i]) <= TOLERANCE for i in range(3))


def main(argv):
    if len(argv) < 5:
        print(__doc__)
        return 2
    width, height, rows = read_png(argv[1])
    ink = tuple(int(v) for v in argv[2].split(","))
    ground = tuple(int(v) for v in argv[3].split(","))
    failures = []
    for bar in argv[4:]:
        x, y, w, h, value, unipolar = bar.split(",")
        x, y, w, h, value, unipolar = int(x), int(y), int(w), int(h), float(value), int(unipolar)
        rects = spans(x, y, w, h, value, unipolar)
        counts = {True: 0, False: 0}
        for py in range(y, min(y + h, height)):
            for px in range(x, min(x + w, width)):
                if near_edge(px, py, rects):
                    continue
                want = filled(px, py, rects)
                got = rows[py][px]
                counts[want] += 1
                if not close(got, ink if want else ground):
                    failures.append("%s: pixel %d,%d is %r, want %s" % (bar, px, py, got[:3],
                                                                       "ink" if want else "background"))
        print("%s: %d filled and %d empty pixels judged" % (bar, counts[True], counts[False]))
        if counts[False] == 0:
            failures.append("%s: no empty pixel judged" % bar)
        if any(r > l and b > t for (l, t, r, b) in rects) and counts[True] == 0:
            failures.append("%s: no filled pixel judged" % bar)
    for f in failures[:40]:
        print(f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
