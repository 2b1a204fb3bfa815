#!/usr/bin/env python3
"""Writes a part patch of a library with custom controls, as any program would write
it: xml.etree, ISO-8859-1, floats as the eight hex digits of their IEEE bits.

Usage: skinned_patch.py FILE LIBRARY [--attr NAME=VALUE] ... KIND:X:Y:LAYER[:STYLE[:WIDTH[:PAGE[:LABEL[:TEXTS]]]]] ...
Control i of the patch is the i-th control argument, on page 0 unless it names one,
labelled "C<i>" unless it names its label; TEXTS are its choice texts, "/" between them.
--attr adds a patch attribute (as the library index keeps them) to the patch.
"""
import os
import struct
import sys
import xml.etree.ElementTree as ET


def hex_float(value):
    return struct.pack(">f", value).hex()


def main(argv):
    path, library = argv[1], argv[2]
    attributes = []
    controls = []
    args = argv[3:]
    i = 0
    while i < len(args):
        if args[i] == "--attr":
            attributes.append(args[i + 1])
            i += 2
        else:
            controls.append(args[i])
            i += 1
    name = os.path.splitext(os.path.basename(path))[0]
    root = ET.Element("VexoPart")
    engine = ET.SubElement(ET.SubElement(root, "SynthEngine"), "SYNTHENG", Vers="25", gain=hex_float(0.75))
    entry = ET.SubElement(engine, "ENTRYDESCR", name=name, library=library)
    if attributes:
        entry.set("ATTRIB_VALUE_DATA", "".join(a + ";" for a in attributes))
    custom = ET.SubElement(engine, "CustomData2")
    for i, control in enumerate(controls):
        fields = control.split(":")
        kind, x, y, layer = fields[:4]
        style = fields[4] if len(fields) > 4 else "1"
        width = fields[5] if len(fields) > 5 else "40"
        page = fields[6] if len(fields) > 6 else "0"
        label = fields[7] if len(fields) > 7 else "C%d" % i
        texts = fields[8].split("/") if len(fields) > 8 and fields[8] else []
        c = ET.SubElement(custom, "Custom%d" % i, Label=label, Kind=kind, Page=page, DLyr=layer, PosX=x, PosY=y,
                          style=style, disN="1", width=width, lsz="2")
        for t in texts:
            ET.SubElement(c, "ENUMCHOICETEXT", TEXT=t)
    voice = ET.SubElement(engine, "VOICE")
    ET.SubElement(voice, "OSC", level=hex_float(0.75))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b'<?xml version="1.0"  encoding="ISO-8859-1"  standalone="no"?>\n')
        f.write(ET.tostring(root, encoding="ISO-8859-1", xml_declaration=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
