#!/usr/bin/env python3
"""Checks a rendered tag editor: the first box holds a value drawn in blue
(64, 100, 193), the second one in brown (180, 57, 18).

Usage: check_tag_colours.py PNG LEFT,TOP,RIGHT,BOTTOM LEFT,TOP,RIGHT,BOTTOM
Exits 0 when at least a third of each box is its own colour and none of it the
other's; prints what it counted.
"""
import sys

import cairo

BLUE = (64, 100, 193)
BROWN = (180, 57, 18)


def pixels(surface, box):
    left, top, right, bottom = box
    data = surface.get_data()
    stride = surface.get_stride()
    for y in range(top, bottom):
        for x in range(left, right):
            b, g, r, a = data[y * stride + 4 * x: y * stride + 4 * x + 4]
            yield (r, g, b)


def near(colour, wanted):
    return all(abs(c - w) <= 3 for c, w in zip(colour, wanted))


def main():
    surface = cairo.ImageSurface.create_from_png(sys.argv[1])
    boxes = [tuple(int(v) for v in arg.split(",")) for arg in sys.argv[2:4]]
    ok = True
    for box, own, other in ((boxes[0], BLUE, BROWN), (boxes[1], BROWN, BLUE)):
        seen = list(pixels(surface, box))
        mine = sum(1 for p in seen if near(p, own))
        theirs = sum(1 for p in seen if near(p, other))
        print("box %s: %d of %d pixels %s, %d %s" % (box, mine, len(seen), own, theirs, other))
        if not seen or mine * 3 < len(seen) or theirs:
            ok = False
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
