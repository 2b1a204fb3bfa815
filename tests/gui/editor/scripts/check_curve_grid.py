#!/usr/bin/env python3
"""Checks a curve grid drawn into a PNG, from the grid's geometry worked out here on
its own: a square of 11 cells of CELL pixels at (LEFT, TOP); grid line i (0 to 10)
lies CELL / 2 + i * CELL pixels in from the left edge (vertical) and from the top
(horizontal), in the grid colour, two pixels wide for lines 0, 5 and 10 and one
pixel wide for the others; the square is black elsewhere away from the points.

The width of a vertical line is counted along the row through the middle of the
sixth cell row, where no horizontal line crosses, and the width of a horizontal line
down the middle of the sixth cell column (the caller keeps the points and their
joining lines off that row and column).

Usage: check_curve_grid.py PNG LEFT TOP CELL
Exit status 0 when every line has its width; the failures are printed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_part_editor_pngs import read_png  # noqa: E402

GRID = (0x46, 0x49, 0x56)


def is_grid(pixel):
    return all(abs(pixel[k] - GRID[k]) <= 8 for k in range(3))


def runs(values):
    """(start, length) of each run of True."""
    out, start = [], None
    for i, v in enumerate(values + [False]):
        if v and start is None:
            start = i
        elif not v and start is not None:
            out.append((start, i - start))
            start = None
    return out


def main():
    png, left, top, cell = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    width, height, rows = read_png(png)
    side = 11 * cell
    half = cell // 2
    failures = []
    if rows[top][left][:3] != (0, 0, 0) and not is_grid(rows[top][left]):
        failures.append("the square's corner is not black: %r" % (rows[top][left],))
    # Along the middle of a cell row, the vertical lines; down the middle of a cell
    # column, the horizontal ones.
    probe = top + half + 5 * cell + cell // 2
    across = runs([is_grid(rows[probe][x]) for x in range(left, left + side)])
    probe_x = left + half + 5 * cell + cell // 2
    down = runs([is_grid(rows[y][probe_x]) for y in range(top, top + side)])
    for name, found in (("vertical", across), ("horizontal", down)):
        if len(found) != 11:
            failures.append("%d %s lines, not 11: %r" % (len(found), name, found))
            continue
        for i, (start, length) in enumerate(found):
            want = 2 if i in (0, 5, 10) else 1
            if length != want:
                failures.append("%s line %d is %d pixels wide, not %d" % (name, i, length, want))
            place = half + i * cell
            if not start <= place <= start + length:
                failures.append("%s line %d at %d, not at %d" % (name, i, start, place))
    for f in failures:
        print(f)
    print("%d vertical and %d horizontal lines" % (len(across), len(down)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
