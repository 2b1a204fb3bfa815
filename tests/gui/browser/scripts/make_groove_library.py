#!/usr/bin/env python3
"""Writes a groove library tree for the groove browser tests.

Usage: make_groove_library.py ROOT

Under ROOT/"Core Library" it makes one folder per library (named in "order.txt",
with the kit-module names after the marker line), a folder per loop suite with its
"data.xml", and a folder per loop holding "audio": a 16-bit stereo WAV made by sox
from raw samples with one click at the start of each slice. data.xml is checked
with xmllint. The names written, in order, are printed as lines
"suite LIBRARY/SUITE" and "loop LIBRARY/SUITE/LOOP FRAMES CLASS,CLASS,...".
"""
import os
import struct
import subprocess
import sys

RATE = 44100

# library -> [(suite, [(loop, frames, [(begin, end, class)])])]
LIBRARIES = {
    "Grooves A": [
        ("Funk", [("Break 1", 8000, [(0, 1999, 1), (2000, 3999, 4), (4000, 7999, 7)]),
                  ("Break 2", 6000, [(0, 2999, 2), (3000, 5999, 5)])]),
        ("Rock", [("Straight", 4000, [(0, 3999, 3)])]),
    ],
    # The same suite names as "Grooves A": choosing it keeps the suite list.
    "Grooves B": [
        ("Funk", [("Shuffle", 5000, [(0, 2499, 6), (2500, 4999, 1)])]),
        ("Rock", [("Half Time", 3000, [(0, 2999, 2)])]),
    ],
    "Favorite Grooves": [("Mine", [("Kept", 2000, [(0, 1999, 1)])])],
    "Favorite Sounds": [("Hits", [("Snap", 1500, [(0, 1499, 3)])])],
    "Kit Pieces": [("Kicks", [("Deep", 2500, [(0, 2499, 4)])])],
}
ORDER = ["Grooves A", "Grooves B", "Favorite Grooves", "Favorite Sounds", "Kit Module Categories:", "Kit Pieces"]


def write_loop_audio(folder, frames, slices):
    os.makedirs(folder, exist_ok=True)
    raw = bytearray(frames * 4)
    for begin, _end, _cls in slices:
        for i in range(begin, min(begin + 8, frames)):
            struct.pack_into("<hh", raw, i * 4, 20000, 20000)
    raw_path = os.path.join(folder, "audio.raw")
    with open(raw_path, "wb") as f:
        f.write(raw)
    subprocess.run(["sox", "-t", "raw", "-r", str(RATE), "-e", "signed", "-b", "16", "-c", "2", raw_path,
                    "-t", "wav", os.path.join(folder, "audio")], check=True)
    os.remove(raw_path)


def suite_xml(loops):
    lines = ['<?xml version="1.0" encoding="ISO-8859-1"?>', '<LOOPSUITE NDSSRT="0" TEMPO="120.000000">']
    for name, frames, slices in loops:
        lines.append('<LOOP NAME="%s" AUDIOFILENAME="%s" START="0" STOP="%d">' % (name, name, frames))
        for begin, end, cls in slices:
            lines.append('<SLICE BEGIN="%d" END="%d" CLASS="%d"/>' % (begin, end, cls))
        lines.append("</LOOP>")
    lines.append("</LOOPSUITE>")
    return "\n".join(lines) + "\n"


def main():
    core = os.path.join(sys.argv[1], "Core Library")
    os.makedirs(core, exist_ok=True)
    with open(os.path.join(core, "order.txt"), "w", encoding="latin-1") as f:
        f.write("\n".join(ORDER) + "\n")
    for library, suites in LIBRARIES.items():
        for suite, loops in suites:
            folder = os.path.join(core, library, suite)
            os.makedirs(folder, exist_ok=True)
            for name, frames, slices in loops:
                write_loop_audio(os.path.join(folder, name), frames, slices)
            data = os.path.join(folder, "data.xml")
            with open(data, "w", encoding="latin-1") as f:
                f.write(suite_xml(loops))
            subprocess.run(["xmllint", "--noout", data], check=True)
            print("suite %s/%s" % (library, suite))
            for name, frames, slices in loops:
                print("loop %s/%s/%s %d %s" % (library, suite, name, frames, ",".join(str(s[2]) for s in slices)))


if __name__ == "__main__":
    main()
