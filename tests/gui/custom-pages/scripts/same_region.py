#!/usr/bin/env python3
"""Checks that one region of two PNG pictures is the same pixel for pixel, both
decoded by ImageMagick.

Usage: same_region.py A.png B.png WxH+X+Y
Prints "ok" or the first differing pixel and exits 1.
"""
import subprocess
import sys

CONVERT = "/usr/bin/convert"


def pixels(png, crop):
    return subprocess.run([CONVERT, png, "-crop", crop, "+repage", "-depth", "8", "RGBA:-"], check=True,
                          stdout=subprocess.PIPE).stdout


def main(argv):
    a, b, crop = argv[1], argv[2], argv[3]
    width = int(crop.split("x")[0])
    pa, pb = pixels(a, crop), pixels(b, crop)
    if len(pa) != len(pb) or not pa:
        print("regions differ in size: %d and %d bytes" % (len(pa), len(pb)))
        return 1
    for i in range(0, len(pa), 4):
        if pa[i:i + 4] != pb[i:i + 4]:
            n = i // 4
            print("pixel %d,%d differs: %s and %s" % (n % width, n // width, pa[i:i + 4].hex(), pb[i:i + 4].hex()))
            return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
