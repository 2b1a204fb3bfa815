#!/usr/bin/env python3
"""Writes part patches whose layer A turns its voice multiplier on with a given type,
as any program would write them: xml.etree, ISO-8859-1, floats as the eight hex
digits of their IEEE bits.

Usage: layer_multiplier_patches.py FOLDER NAME:SOURCE:VMA:TYPE ...
SOURCE is "sample" (the layer plays its sound source) or "synth" (a sine). TYPE is
the multiplier type's step (0 unison, 1 harmonics, 2 granular, others unknown).
Writes FOLDER/NAME.prt_brs for each.
"""
import os
import struct
import sys
import xml.etree.ElementTree as ET

SAMPLE_STEP = 10000
SINE_STEP = 1


def step_value(step):
    """The normalised value of a step: 50 steps below 0.99, then steps of 1e-7."""
    if step <= 49:
        return step / 50.0
    return 0.99 + (step - 50) * 1e-7


def hex_float(value):
    return struct.pack(">f", value).hex()


def write_patch(path, source, vma, vmt):
    root = ET.Element("VexoPart")
    engine = ET.SubElement(ET.SubElement(root, "SynthEngine"), "SYNTHENG", Vers="25", gain=hex_float(0.75),
                           poly=hex_float(1.0))
    voice = ET.SubElement(engine, "VOICE")
    step = SAMPLE_STEP if source == "sample" else SINE_STEP
    ET.SubElement(voice, "OSC", type=hex_float(step_value(step)), level=hex_float(0.75), vma=hex_float(vma),
                  vmt=hex_float(step_value(vmt)))
    ET.SubElement(voice, "AENVPARAMS", onOff=hex_float(1.0))
    with open(path, "wb") as f:
        f.write(b'<?xml version="1.0"  encoding="ISO-8859-1"  standalone="no"?>\n')
        f.write(ET.tostring(root, encoding="ISO-8859-1", xml_declaration=False))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for patch in sys.argv[2:]:
        name, source, vma, vmt = patch.split(":")
        write_patch(os.path.join(folder, name + ".prt_brs"), source, float(vma), int(vmt))
    return 0


if __name__ == "__main__":
    sys.exit(main())
