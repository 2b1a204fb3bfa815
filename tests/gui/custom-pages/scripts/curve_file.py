#!/usr/bin/env python3
"""Writes a routing curve file as another program would: one "Curve" element whose
attributes X<i>, Y<i> hold the IEEE single bits of each value in lower-case hex
without leading zeros (struct-packed), or decimal text with --decimal.

Usage: curve_file.py FILE COUNT [--drop NAME] ... [--decimal] [--garbage NAME]
Point i of COUNT has x = i / (COUNT - 1) and y = x * x. --drop leaves attribute NAME
out, --garbage gives it the text "zz".
Prints the x and y the product must read, as "x,y" per line, for the points it may
take (stopping at the first dropped X).
"""
import struct
import sys


def hex_bits(value):
    return "%x" % struct.unpack(">I", struct.pack(">f", value))[0]


def main(argv):
    path, count = argv[1], int(argv[2])
    dropped, garbage, decimal = set(), set(), False
    args = argv[3:]
    i = 0
    while i < len(args):
        if args[i] == "--drop":
            dropped.add(args[i + 1])
            i += 2
        elif args[i] == "--garbage":
            garbage.add(args[i + 1])
            i += 2
        elif args[i] == "--decimal":
            decimal = True
            i += 1
        else:
            raise SystemExit("unknown argument " + args[i])
    attributes = []
    expected = []
    stopped = False
    for p in range(count):
        x = p / (count - 1) if count > 1 else 0.0
        y = x * x
        x32 = struct.unpack(">f", struct.pack(">f", x))[0]
        y32 = struct.unpack(">f", struct.pack(">f", y))[0]
        for name, value in (("X%d" % p, x), ("Y%d" % p, y)):
            if name in dropped:
                continue
            text = "zz" if name in garbage else ("%.9f" % value if decimal else hex_bits(value))
            attributes.append(' %s="%s" ' % (name, text))
        if "X%d" % p in dropped:
            stopped = True
        if not stopped and p < 99:
            ex = 0.5 if "X%d" % p in garbage else x32
            ey = 0.5 if ("Y%d" % p in garbage or "Y%d" % p in dropped) else y32
            expected.append("%r,%r" % (ex, ey))
    with open(path, "wb") as f:
        f.write(("<Curve " + "".join(attributes) + ">\n</Curve>\n ").encode("ascii"))
    print("\n".join(expected))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
