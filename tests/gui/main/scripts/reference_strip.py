#!/usr/bin/env python3
"""Draws one picture of a "segments" strip of the bitmap manifest the way the art
rule describes it (each state a flat fill in a one-pixel frame, the lit state in the
accent colour), as raw RGBA bytes. The states' names are not drawn: the inside of
each state but its first ring of fill is left with alpha 0, which readers skip.

    reference_strip.py MANIFEST ID STATE OUTPUT
"""
import sys

import numpy as np

PANEL = (58, 62, 70)
EDGE = (24, 26, 30)
ACCENT = (240, 180, 60)


def entry(manifest, wanted):
    with open(manifest, encoding="utf-8") as f:
        for line in f:
            fields = line.split("#", 1)[0].split()
            # id, width, height, pictures, "segments", widths, then the states' names
            if len(fields) >= 7 and fields[4] == "segments" and int(fields[0]) == wanted:
                widths = []
                for item in fields[5].split(","):
                    width, _, count = item.partition("*")
                    widths += [int(width)] * int(count or 1)
                return int(fields[1]), int(fields[2]), int(fields[3]), widths
    raise SystemExit("no segments entry %d in %s" % (wanted, manifest))


def main():
    manifest, wanted, state, output = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    width, height, pictures, widths = entry(manifest, wanted)
    assert sum(widths) == width and len(widths) == pictures
    h = height // pictures
    image = np.zeros((h, width, 4), dtype=np.uint8)
    left = 0
    for k, w in enumerate(widths):
        right = left + w
        image[:, left:right, :3] = ACCENT if k == state else PANEL
        image[:, left:right, 3] = 255
        image[:, left, :3] = EDGE
        image[:, right - 1, :3] = EDGE
        image[0, left:right, :3] = EDGE
        image[h - 1, left:right, :3] = EDGE
        # The name's box: all but the frame and the ring of fill inside it.
        image[2:h - 2, left + 2:right - 2, 3] = 0
        left = right
    image.tofile(output)


if __name__ == "__main__":
    main()
