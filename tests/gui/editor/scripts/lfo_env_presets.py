#!/usr/bin/env python3
"""Outside files for the LFO and envelope preset panes, and checks of what they write.

Usage:
  lfo_env_presets.py preset PATH ROOT KEY=VALUE ...   a preset with that root element, written by
                                                      xml.etree in ISO-8859-1, floats as eight hex digits
  lfo_env_presets.py check PATH ROOT KEY=VALUE ...    the file's root is ROOT and each key holds the value
                                                      (as eight hex digits of a float)
  lfo_env_presets.py root PATH ROOT                   the file parses and its root is ROOT
  lfo_env_presets.py picture WINDOW X Y BITMAP        the window PNG shows the bitmap PNG with its corner
                                                      at X, Y (every opaque pixel the same colour)
Exit status 0 when the check passes; the failures are printed otherwise.
"""
import os
import struct
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_part_editor_pngs import read_png  # noqa: E402


def hex_float(value):
    return struct.pack(">f", float(value)).hex()


def float_of(text):
    return struct.unpack(">f", bytes.fromhex(text))[0]


def pairs_of(arguments):
    out = []
    for argument in arguments:
        key, value = argument.split("=", 1)
        out.append((key, float(value)))
    return out


def write_preset(path, root, pairs):
    element = ET.Element(root)
    for key, value in pairs:
        element.set(key, hex_float(value))
    ET.ElementTree(element).write(path, encoding="iso-8859-1", xml_declaration=True)


def check(path, root, pairs):
    failures = []
    top = ET.parse(path).getroot()
    if top.tag != root:
        failures.append("root %s, expected %s" % (top.tag, root))
    for key, value in pairs:
        text = top.get(key)
        if text is None:
            failures.append("%s missing" % key)
        elif len(text) != 8:
            failures.append("%s=%s is not eight hex digits" % (key, text))
        elif abs(float_of(text) - value) > 1e-6:
            failures.append("%s=%s (%g), expected %g" % (key, text, float_of(text), value))
    return failures


def picture(window, x, y, bitmap):
    failures = []
    ww, wh, wrows = read_png(window)
    bw, bh, brows = read_png(bitmap)
    if x < 0 or y < 0 or x + bw > ww or y + bh > wh:
        return ["the picture's place lies outside the window"]
    differing = 0
    for j in range(bh):
        for i in range(bw):
            b = brows[j][i]
            if len(b) == 4 and b[3] < 255:
                continue
            if tuple(wrows[y + j][x + i][:3]) != tuple(b[:3]):
                differing += 1
    if differing:
        failures.append("%d of %d pixels differ from %s" % (differing, bw * bh, os.path.basename(bitmap)))
    return failures


def main(argv):
    if len(argv) == 5 and argv[0] == "picture":
        failures = picture(argv[1], int(argv[2]), int(argv[3]), argv[4])
        for failure in failures:
            print(failure)
        return 1 if failures else 0
    if len(argv) >= 3 and argv[0] == "preset":
        write_preset(argv[1], argv[2], pairs_of(argv[3:]))
        return 0
    if len(argv) >= 3 and argv[0] in ("check", "root"):
        failures = check(argv[1], argv[2], pairs_of(argv[3:]) if argv[0] == "check" else [])
        for failure in failures:
            print(failure)
        return 1 if failures else 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
