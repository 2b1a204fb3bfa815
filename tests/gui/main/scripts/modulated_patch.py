#!/usr/bin/env python3
"""Writes a part patch with modulation rows, as any program would write it:
xml.etree, ISO-8859-1, floats as the eight hex digits of their IEEE bits.

Usage: modulated_patch.py PATH SOURCE TARGET_ONE TARGET_TWO [VERSION]
  Layer A plays a sine; layer B is a sound-source layer without a source. The
  modulation matrix routes SOURCE to TARGET_ONE once and to TARGET_TWO twice
  (rows 0, 1 and 2), each at depth 0.25 to 0.75. VERSION is the data version the
  patch claims (25, the product's, by default).
"""
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'editor', 'scripts'))
from layer_multiplier_patches import SAMPLE_STEP, SINE_STEP, hex_float, step_value  # noqa: E402


def main(argv):
    if len(argv) not in (5, 6):
        sys.stderr.write(__doc__)
        return 2
    path, source, one, two = argv[1:5]
    version = argv[5] if len(argv) == 6 else "25"
    root = ET.Element("VexoPart")
    engine = ET.SubElement(ET.SubElement(root, "SynthEngine"), "SYNTHENG", Vers=version, gain=hex_float(0.75),
                           poly=hex_float(1.0))
    matrix = ET.SubElement(engine, "MOD_MATRIX")
    for row, target in enumerate([one, two, two]):
        matrix.set("source%d" % row, source)
        matrix.set("target%d" % row, target)
        matrix.set("lo%d" % row, hex_float(0.25))
        matrix.set("hi%d" % row, hex_float(0.75))
    layer_a = ET.SubElement(engine, "VOICE")
    ET.SubElement(layer_a, "OSC", type=hex_float(step_value(SINE_STEP)), level=hex_float(0.75))
    ET.SubElement(layer_a, "AENVPARAMS", onOff=hex_float(1.0))
    layer_b = ET.SubElement(engine, "VOICE")
    ET.SubElement(layer_b, "OSC", type=hex_float(step_value(SAMPLE_STEP)), level=hex_float(0.75))
    with open(path, "wb") as f:
        f.write(b'<?xml version="1.0"  encoding="ISO-8859-1"  standalone="no"?>\n')
        f.write(ET.tostring(root, encoding="ISO-8859-1", xml_declaration=False))
    # What was written parses back with its rows.
    back = ET.parse(path).getroot().find("SynthEngine/SYNTHENG/MOD_MATRIX")
    if back is None or back.get("target2") != two:
        sys.stderr.write("%s lost its rows\n" % path)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
