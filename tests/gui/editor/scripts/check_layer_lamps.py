#!/usr/bin/env python3
"""Tells which picture a section lamp shows in a rendered window: the lamp's area of
the window's PNG is compared with each of the lamp bitmap's stacked pictures, both
read with zlib and struct only (check_part_editor_pngs.read_png).

Usage: check_layer_lamps.py WINDOW_PNG LAMP_PNG PICTURES X,Y ...
X, Y: a lamp's top left corner in the window. Prints one line per lamp: the index of
the picture it matches (0 off, 1 dim, 2 lit), or -1 when none matches.

       check_layer_lamps.py --pixels WINDOW_PNG X,Y ...
Prints the window's pixel at each place as six hex digits (red, green, blue).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_part_editor_pngs import read_png  # noqa: E402


def matching_picture(window, lamp, pictures, left, top):
    width, height, rows = lamp
    picture_height = height // pictures
    _, _, shown = window
    for p in range(pictures):
        same = True
        for y in range(picture_height):
            for x in range(width):
                expected = rows[p * picture_height + y][x]
                if expected[3] < 255:
                    continue
                if shown[top + y][left + x][:3] != expected[:3]:
                    same = False
                    break
            if not same:
                break
        if same:
            return p
    return -1


def main():
    if sys.argv[1] == "--pixels":
        places = [tuple(int(v) for v in place.split(",")) for place in sys.argv[3:]]
        _, _, rows = read_png(sys.argv[2], max(y for _, y in places) + 1)
        for x, y in places:
            print("%02x%02x%02x" % rows[y][x][:3])
        return 0
    lamp = read_png(sys.argv[2])
    pictures = int(sys.argv[3])
    corners = [tuple(int(v) for v in corner.split(",")) for corner in sys.argv[4:]]
    # The rows below the lowest lamp are not decoded.
    window = read_png(sys.argv[1], max(top for _, top in corners) + lamp[1] // pictures)
    for left, top in corners:
        print(matching_picture(window, lamp, pictures, left, top))
    return 0


if __name__ == "__main__":
    sys.exit(main())
