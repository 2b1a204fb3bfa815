#!/usr/bin/python3
"""Compares three PNG renderings of a browser: the full layout, the compact layout
and the full layout after leaving compact mode. Prints "layouts differ" when the
first two differ in their pixels and "restored equal" when the first and the last are
identical (else the box of the differing pixels). The PNG files are read by the
project's standard-library reader of the part editor's pictures."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "editor", "scripts"))
from check_part_editor_pngs import read_png  # noqa: E402


def main(argv):
    full, compact, restored = (read_png(p) for p in argv[1:4])
    changed = sum(1 for a, b in zip(full[2], compact[2]) if a != b)
    if full[:2] != compact[:2] or changed:
        print("layouts differ", changed, "rows")
    else:
        print("layouts equal")
    if full == restored:
        print("restored equal")
        return 0
    box = None
    for y, (a, b) in enumerate(zip(full[2], restored[2])):
        for x, (p, q) in enumerate(zip(a, b)):
            if p != q:
                box = [x, y, x, y] if box is None else [min(box[0], x), min(box[1], y), max(box[2], x),
                                                        max(box[3], y)]
    print("restored differs", box)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
