#!/usr/bin/env python3
"""Outside files for the tonewheel pane, and the checks made on what it writes.

Usage:
  tonewheel_files.py preset PATH KEY=VALUE ...   a "Tonewheel" preset, floats as eight hex digits
  tonewheel_files.py compare EXPECTED WRITTEN    every attribute of EXPECTED holds the same float in WRITTEN
  tonewheel_files.py drawbars PATH CASE          a "DrawbarPresets.dat" (cases: ten, short, letters,
                                                 thirty, nofinal, long)
  tonewheel_files.py registrations PATH          checks a written registration file: 22 lines "ddd dddd dd"
  tonewheel_files.py panels PNG X Y              the pane's five panels in the rendered window
Exit status 0 when the check passes; the failures are printed otherwise.
"""
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_part_editor_pngs import read_png  # noqa: E402


def hex_float(value):
    return struct.pack(">f", float(value)).hex()


def float_of(text):
    return struct.unpack(">f", bytes.fromhex(text))[0]


def write_preset(path, pairs):
    attributes = "".join('  %s="%s"' % (k, hex_float(v)) for k, v in pairs)
    with open(path, "w", encoding="iso-8859-1") as f:
        f.write("<Tonewheel%s >\n</Tonewheel>\n" % attributes)


def compare(expected, written):
    a, b = ET.parse(expected).getroot(), ET.parse(written).getroot()
    failures = []
    if b.tag != "Tonewheel":
        failures.append("root %s" % b.tag)
    for key, text in a.attrib.items():
        if key not in b.attrib:
            failures.append("%s missing" % key)
        elif float_of(b.attrib[key]) != float_of(text):
            failures.append("%s: %r against %r" % (key, float_of(b.attrib[key]), float_of(text)))
    return failures


DRAWBAR_CASES = {
    # Ten full lines: icons 0 to 9.
    "ten": "".join("%d%d%d %d%d%d%d %d%d\n" % tuple((k + b) % 9 for b in range(9)) for k in range(10)),
    # A short line ends its icon's values; the next line is the next icon's.
    "short": "876 5432 10\n12\n\n888 8888 88\n",
    # Letters and signs are clamped into 0 .. 8.
    "letters": "a/9 Z!08 -8\n",
    # More lines than icons: the last eight are never read.
    "thirty": "".join("%d%d%d %d%d%d%d %d%d\n" % tuple((k * 2 + b) % 9 for b in range(9)) for k in range(30)),
    # The last line without its line break still counts.
    "nofinal": "111 1111 11\n222 2222 22",
    # A line longer than 63 characters: only its first 63 count, the rest is skipped.
    "long": "123 4567 81" + " " * 70 + "777\n345 6780 12\n",
}


def check_registrations(path):
    with open(path, "rb") as f:
        data = f.read().decode("ascii")
    lines = data.split("\n")
    failures = []
    if lines[-1] != "":
        failures.append("no final line break")
    lines = lines[:-1]
    if len(lines) != 22:
        failures.append("%d lines" % len(lines))
    for i, line in enumerate(lines):
        if not re.fullmatch(r"[0-8]{3} [0-8]{4} [0-8]{2}", line):
            failures.append("line %d: %r" % (i, line))
    return failures


def pixel(rows, x, y):
    return rows[y][x][:3]


def check_panels(png, ox, oy):
    _, _, rows = read_png(png)
    grey, black = (0x46, 0x49, 0x56), (0, 0, 0)
    failures = []
    # A point of each small panel that no control covers, and points where only the
    # large panel lies: the small ones drawn over the large one show their grey.
    probes = [("panel 1", 15, 20, grey), ("panel 2", 525, 90, grey), ("panel 3 above the origin", 665, -40, grey),
              ("panel 4", 158, 392, grey), ("large left of the drawbars", 130, 30, black),
              ("large between panels 2 and 3", 650, 30, black), ("large below the title", 400, 60, black)]
    for name, dx, dy, want in probes:
        got = pixel(rows, ox + dx, oy + dy)
        if got != want:
            failures.append("%s at (%d, %d): %s, not %s" % (name, dx, dy, got, want))
    return failures


def main(argv):
    command = argv[1]
    if command == "preset":
        write_preset(argv[2], [a.split("=", 1) for a in argv[3:]])
        return 0
    if command == "drawbars":
        with open(argv[2], "w", encoding="ascii", newline="") as f:
            f.write(DRAWBAR_CASES[argv[3]])
        return 0
    if command == "compare":
        failures = compare(argv[2], argv[3])
    elif command == "registrations":
        failures = check_registrations(argv[2])
    elif command == "panels":
        failures = check_panels(argv[2], int(argv[3]), int(argv[4]))
    else:
        failures = ["unknown command " + command]
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
