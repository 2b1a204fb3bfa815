#!/usr/bin/env python3
"""Says whether the window's part menu is on screen in each rendered frame: the menu
draws its chosen entry's text ("Part n") in accent colour 0 (250, 224, 135) inside
its rectangle; a frame where fewer than MIN_TEXT pixels of the rectangle have that
colour shows something else there.

Usage: part_menu_pixels.py PNG... LEFT TOP RIGHT BOTTOM
Prints "shown" or "hidden" per picture, on one line.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "editor", "scripts"))
from check_part_editor_pngs import read_png  # noqa: E402

ACCENT = (250, 224, 135)
TOLERANCE = 40
MIN_TEXT = 12


def text_pixels(path, left, top, right, bottom):
    _, _, rows = read_png(path, max_rows=bottom)
    count = 0
    for y in range(top, bottom):
        for x in range(left, right):
            p = rows[y][x]
            if all(abs(p[i] - ACCENT[i]) <= TOLERANCE for i in range(3)):
                count += 1
    return count


def main():
    if len(sys.argv) < 6:
        print(__doc__)
        return 2
    left, top, right, bottom = (int(v) for v in sys.argv[-4:])
    words = []
    for path in sys.argv[1:-4]:
        n = text_pixels(path, left, top, right, bottom)
        if os.environ.get("PART_MENU_VERBOSE"):
            print(path, n, file=sys.stderr)
        words.append("shown" if n >= MIN_TEXT else "hidden")
    print(" ".join(words))
    return 0


if __name__ == "__main__":
    sys.exit(main())
