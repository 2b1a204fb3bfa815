#!/usr/bin/env python3
"""Writes a part patch whose custom controls follow parameters with known values, as
another program would write it (xml.etree, ISO-8859-1, floats as the eight hex digits
of their IEEE bits), checks it with xmllint, and prints what each control must show
once the part has loaded it, computed here from the file's own numbers.

Usage: following_patch.py FILE LIBRARY

Controls: 0 a knob routed to layer A's "level" through a two-point curve; 1 a menu
routed to "tuneFine" and "pan" with captured positions 0 and 2; 2 a menu without
routings; 3 the scene control, with scene 1 defined.
Printed lines: "knob VALUE", "menu VALUE", "level VALUE", "scene1knob VALUE",
"scene1level VALUE" (floats as decimal text) and "scale NAME" (the tuning the patch
names).
"""
import os
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET


def f32(value):
    return struct.unpack(">f", struct.pack(">f", value))[0]


def hex_float(value):
    return struct.pack(">f", value).hex()


def curve_output(points, x):
    """The routing's curve: straight lines between its points."""
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        if x0 <= x <= x1:
            return y0 + (y1 - y0) * (x - x0) / (x1 - x0)
    return points[-1][1]


def curve_input(points, y):
    """The control value that gives y on a rising curve."""
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        if min(y0, y1) <= y <= max(y0, y1) and y1 != y0:
            return x0 + (x1 - x0) * (y - y0) / (y1 - y0)
    return 0.0


def routing(element, key, control, points, steps=None):
    stem = key + "_Cstm"
    element.set(stem, str(control))
    for p, (x, y) in enumerate(points):
        element.set("%s%dX" % (stem, p), hex_float(x))
        element.set("%s%dY" % (stem, p), hex_float(y))
    for s, value in sorted((steps or {}).items()):
        element.set("%sSV%d" % (stem, s), hex_float(value))


def main(argv):
    path, library = argv[1], argv[2]
    name = os.path.splitext(os.path.basename(path))[0]
    knob_curve = [(0.0, 0.2), (1.0, 0.8)]
    level, tune_fine, pan = 0.65, 0.6, 0.3
    menu_steps = {"tuneFine": {0: 0.1, 2: 0.6}, "pan": {0: 0.1, 2: 0.3}}
    scene_knob = 0.4
    tuning = "Werck Three"

    root = ET.Element("VexoPart")
    engine = ET.SubElement(ET.SubElement(root, "SynthEngine"), "SYNTHENG", Vers="25", gain=hex_float(0.75),
                           tunpath="Settings Library/Presets/Tuning File/" + tuning + ".tun")
    ET.SubElement(engine, "ENTRYDESCR", name=name, library=library)
    custom = ET.SubElement(engine, "CustomData2")
    controls = [("7", "20", "520", []), ("13", "300", "560", ["Low", "Mid", "High"]),
                ("13", "300", "620", ["One", "Two"]), ("19", "420", "600", ["S1", "S2", "S3"])]
    for i, (kind, x, y, texts) in enumerate(controls):
        c = ET.SubElement(custom, "Custom%d" % i, Label="C%d" % i, Kind=kind, Page="0", DLyr="1", PosX=x, PosY=y,
                          style="1", disN="1", width="130" if kind != "7" else "40", lsz="2")
        for t in texts:
            ET.SubElement(c, "ENUMCHOICETEXT", TEXT=t)
    for s in range(8):
        scene = ET.SubElement(custom, "Scene")
        if s == 1:
            for i in range(72):
                scene.set("p%d" % i, hex_float(scene_knob if i == 0 else 0.0))
    voice = ET.SubElement(engine, "VOICE")
    osc = ET.SubElement(voice, "OSC", level=hex_float(level), tuneFine=hex_float(tune_fine), pan=hex_float(pan))
    routing(osc, "level", 0, knob_curve)
    routing(osc, "tuneFine", 1, [(0.0, 0.0), (1.0, 1.0)], menu_steps["tuneFine"])
    routing(osc, "pan", 1, [(0.0, 0.0), (1.0, 1.0)], menu_steps["pan"])
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b'<?xml version="1.0"  encoding="ISO-8859-1"  standalone="no"?>\n')
        f.write(ET.tostring(root, encoding="ISO-8859-1", xml_declaration=False))
    subprocess.run(["xmllint", "--noout", path], check=True)

    # What the part must show, from the numbers written above (as floats of 32 bits).
    written_level = f32(level)
    knob = curve_input([(f32(x), f32(y)) for x, y in knob_curve], written_level)
    # The menu shows the first position whose captured values all equal the targets'.
    menu = 0
    for position in range(8):
        values = [menu_steps[k].get(position) for k in ("tuneFine", "pan")]
        if None not in values and f32(values[0]) == f32(tune_fine) and f32(values[1]) == f32(pan):
            menu = position
            break
    print("knob %.7f" % knob)
    print("menu %.7f" % f32(menu / 50.0))
    print("level %.7f" % written_level)
    print("scene1knob %.7f" % f32(scene_knob))
    print("scene1level %.7f" % curve_output(knob_curve, f32(scene_knob)))
    print("scale " + tuning)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
