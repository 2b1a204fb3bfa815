#!/usr/bin/env python3
"""Checks the custom controls a saved part patch holds, read by xml.etree.

Usage: check_layout.py PATCH INDEX:KIND:X:Y:WIDTH:PAGE:LAYER ...
Each listed control "Custom<INDEX>" of the patch's "CustomData2" must carry those
attributes. Prints "ok" or the first difference and exits 1.
"""
import sys
import xml.etree.ElementTree as ET

KEYS = ("Kind", "PosX", "PosY", "width", "Page", "DLyr")


def main(argv):
    root = ET.parse(argv[1]).getroot()
    custom = root.find(".//CustomData2")
    if custom is None:
        print("no CustomData2 in", argv[1])
        return 1
    for entry in argv[2:]:
        fields = entry.split(":")
        element = custom.find("Custom" + fields[0])
        if element is None:
            print("no Custom%s" % fields[0])
            return 1
        for key, want in zip(KEYS, fields[1:]):
            got = element.get(key)
            if got is None or int(got) != int(want):
                print("Custom%s %s: %s, expected %s" % (fields[0], key, got, want))
                return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
