#!/usr/bin/env python3
"""Writes and reads envelope presets ("env") as a user's own tools would.

usage: envelope_presets.py write FOLDER
       envelope_presets.py read FILE

write: puts into FOLDER, each without a declaration line, floats as the eight
hexadecimal digits of their single-precision bits (packed with struct):
  "python.env"      c = 4, pan 0.125, zoom 0.75, five points with the values
                    printed below;
  "surplus.env"     c = 3 followed by 10000 "p" elements;
  "huge_count.env"  c = 1000000 with three "p" elements;
  "missing.env"     no "c", "pan" or "zoom"; a "p" without "l", one without "t";
  "foreign.env"     a root other than "ENV" holding a valid envelope.
It prints "point i level time shape curvature" for python.env, with the floats as
their hexadecimal bits (the end point's line without shape and curvature: it starts
no segment).

read: parses FILE with xml.etree, unpacks every float with struct and prints
"root name", "c n", "pan bits", "zoom bits" and one "point ..." line per "p"
element as write prints them (floats as hexadecimal bits, so that equality is bit for bit).
"""
import os
import struct
import sys
import xml.etree.ElementTree as ET


def hexbits(value):
    return "%08x" % struct.unpack(">I", struct.pack(">f", value))[0]


def unhex(text):
    return struct.unpack(">f", struct.pack(">I", int(text, 16)))[0]


def point(level, time, shape, curvature):
    return '<p l="%s" t="%s" s="%d" c="%s"/>' % (hexbits(level), hexbits(time), shape, hexbits(curvature))


def point_line(i, level, time, shape, curvature, end):
    """One point as hexadecimal bits; the end point starts no segment, so its line
    holds its level and time only."""
    line = "point %d %s %s" % (i, hexbits(level), hexbits(time))
    return line if end else line + " %d %s" % (shape, hexbits(curvature))


PYTHON_POINTS = [
    (0.0, 0.0, 0, 0.5),
    (1.0, 0.0125, 14, 0.3),
    (0.6180339, 0.05, 1, 0.75),
    (0.25, 0.2, 0, 0.5),
    (0.0, 0.4, 0, 0.5),
]


def write(folder):
    os.makedirs(folder, exist_ok=True)

    def put(name, text):
        with open(os.path.join(folder, name), "w", encoding="iso-8859-1") as f:
            f.write(text)

    body = "".join(point(*p) for p in PYTHON_POINTS)
    put("python.env", '<ENV c="4" pan="%s" zoom="%s">%s</ENV>\n' % (hexbits(0.125), hexbits(0.75), body))
    for i, p in enumerate(PYTHON_POINTS):
        print(point_line(i, p[0], p[1], p[2], p[3], i == len(PYTHON_POINTS) - 1))

    surplus = "".join(point(0.5, min(1.0, 0.01 * i), 0, 0.5) for i in range(10000))
    put("surplus.env", '<ENV c="3" pan="%s" zoom="%s">%s</ENV>\n' % (hexbits(0.0), hexbits(0.5), surplus))

    three = point(0.0, 0.0, 0, 0.5) + point(1.0, 0.1, 0, 0.5) + point(0.0, 0.2, 0, 0.5)
    put("huge_count.env", '<ENV c="1000000" pan="%s" zoom="%s">%s</ENV>\n' % (hexbits(0.0), hexbits(0.5), three))

    missing = ('<p t="%s" s="0" c="%s"/>' % (hexbits(0.0), hexbits(0.5)) +
               '<p l="%s" s="0" c="%s"/>' % (hexbits(0.875), hexbits(0.5)) +
               point(0.5, 0.3, 0, 0.5) + point(0.0, 0.6, 0, 0.5))
    put("missing.env", "<ENV>%s</ENV>\n" % missing)

    put("foreign.env", '<LFO c="4" pan="%s" zoom="%s">%s</LFO>\n' % (hexbits(0.0), hexbits(0.5), body))


def read(path):
    with open(path, "rb") as f:
        head = f.read(5)
    if head.startswith(b"<?xml"):
        print("declaration")
    root = ET.parse(path).getroot()
    print("root %s" % root.tag)
    print("c %s" % root.get("c"))
    print("pan %s" % hexbits(unhex(root.get("pan"))))
    print("zoom %s" % hexbits(unhex(root.get("zoom"))))
    points = root.findall("p")
    for i, p in enumerate(points):
        print(point_line(i, unhex(p.get("l")), unhex(p.get("t")), int(p.get("s")), unhex(p.get("c")),
                         i == len(points) - 1))


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("write", "read"):
        sys.stderr.write(__doc__)
        return 2
    if sys.argv[1] == "write":
        write(sys.argv[2])
    else:
        read(sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
