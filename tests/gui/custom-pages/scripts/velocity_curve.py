#!/usr/bin/env python3
"""Reads a velocity curve file as another program would and prints its root element's
name and the four values, each decoded from the eight hex digits of its IEEE bits.

Usage: velocity_curve.py FILE
Prints "ROOT vcx vcy vcg vcb".
"""
import struct
import sys
import xml.etree.ElementTree as ET


def main(argv):
    root = ET.parse(argv[1]).getroot()
    values = []
    for key in ("vcx", "vcy", "vcg", "vcb"):
        values.append(repr(struct.unpack(">f", bytes.fromhex(root.attrib[key]))[0]))
    print(root.tag + " " + " ".join(values))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
