#!/usr/bin/env python3
"""Checks the routings a saved part patch holds, as an outside reader finds them: a
routing of control C to a parameter is the integer attribute "<key>_Cstm" (or
"<key>_<suffix>Cstm") = C beside the parameter's own attribute, followed by its curve
points (attributes that begin with that name).

Usage: check_routings.py PATCH CONTROL:COUNT ...
Each CONTROL must have exactly COUNT routings, each with at least two curve points.
Prints "ok" or the first difference and exits 1.
"""
import sys
import xml.etree.ElementTree as ET


def main(argv):
    root = ET.parse(argv[1]).getroot()
    found = {}
    for element in root.iter():
        names = list(element.attrib)
        for name in names:
            if not name.endswith("Cstm"):
                continue
            try:
                control = int(element.attrib[name])
            except ValueError:
                continue
            points = [n for n in names if n.startswith(name) and n != name]
            if len(points) < 4:
                print("routing %s of control %d has %d point attributes" % (name, control, len(points)))
                return 1
            found[control] = found.get(control, 0) + 1
    for wanted in argv[2:]:
        control, count = (int(v) for v in wanted.split(":"))
        if found.get(control, 0) != count:
            print("control %d has %d routings, not %d" % (control, found.get(control, 0), count))
            return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
