#!/usr/bin/env python3
"""Makes a custom graphics folder as a sound library ships it: a skin file written
with xml.etree in ISO-8859-1 and checked with xmllint, and PNG pictures drawn by
ImageMagick.

Usage: make_skin.py FOLDER [KEY=VALUE ...] [--root NAME] [--master KEY=VALUE,...]
                    [--png NAME:WxH:COLOUR[:FORM]] ... [--broken NAME] [--no-xml]
                    [--film NAME:SIDE:FRAMES]
FORM is rgb (default), palette, grey, deep (16 bits a channel) or interlaced.
COLOUR is an ImageMagick colour ("#336699"). A picture of height H x 5 with W x W
frames is a film of five frames when the name starts with "KnobStack".
"""
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

CONVERT = "/usr/bin/convert"
FORMS = {
    "rgb": ["-type", "TrueColor", "-depth", "8", "PNG24:"],
    "palette": ["-type", "Palette", "PNG8:"],
    "grey": ["-colorspace", "Gray", "-type", "Grayscale", "-depth", "8", "PNG:"],
    "deep": ["-type", "TrueColor", "-depth", "16", "PNG48:"],
    "interlaced": ["-type", "TrueColor", "-depth", "8", "-interlace", "PNG", "PNG24:"],
}


def write_xml(path, root_name, attributes):
    root = ET.Element(root_name, attributes)
    with open(path, "wb") as f:
        f.write(b'<?xml version="1.0" encoding="ISO-8859-1"?>\n')
        f.write(ET.tostring(root, encoding="ISO-8859-1", xml_declaration=False))
        f.write(b"\n")
    subprocess.run(["xmllint", "--noout", path], check=True)


def make_png(folder, description):
    parts = description.split(":")
    name, size, colour = parts[0], parts[1], parts[2]
    form = parts[3] if len(parts) > 3 else "rgb"
    w, h = size.split("x")
    args = FORMS[form]
    out = os.path.join(folder, name if name.endswith(".png") else name + ".png")
    # A diagonal of a second colour, so that a picture is not one flat colour.
    cmd = [CONVERT, "-size", w + "x" + h, "xc:" + colour, "-fill", "#F0E0D0", "-draw", "point 0,0",
           "-draw", "point 1,1"] + args[:-1] + [args[-1] + out]
    subprocess.run(cmd, check=True)


def make_film(folder, description):
    """A film of FRAMES square frames of SIDE pixels stacked top to bottom; frame k is
    filled with its own grey-blue and carries a white bar k pixels long in its top row,
    so that no two frames are alike."""
    name, side, frames = description.split(":")
    side, frames = int(side), int(frames)
    out = os.path.join(folder, name + ".png")
    cmd = [CONVERT, "-size", "%dx%d" % (side, side * frames), "xc:black"]
    for k in range(frames):
        top = k * side
        colour = "#%02x%02x%02x" % (40 + 40 * k, 200 - 30 * k, 60 + 25 * k)
        cmd += ["-fill", colour, "-draw", "rectangle 0,%d %d,%d" % (top, side - 1, top + side - 1)]
        if k > 0:
            cmd += ["-fill", "white", "-draw", "rectangle 0,%d %d,%d" % (top, k - 1, top)]
    cmd += ["-type", "TrueColor", "-depth", "8", "PNG24:" + out]
    subprocess.run(cmd, check=True)


def main(argv):
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    attributes = {}
    root_name = "CustomGraphics"
    master = None
    xml = True
    i = 2
    while i < len(argv):
        a = argv[i]
        if a == "--root":
            root_name = argv[i + 1]
            i += 2
        elif a == "--master":
            master = dict(kv.split("=", 1) for kv in argv[i + 1].split(",") if kv)
            i += 2
        elif a == "--png":
            make_png(folder, argv[i + 1])
            i += 2
        elif a == "--film":
            make_film(folder, argv[i + 1])
            i += 2
        elif a == "--broken":
            with open(os.path.join(folder, argv[i + 1] + ".png"), "wb") as f:
                f.write(b"\x89PNG\r\n\x1a\nbroken")
            i += 2
        elif a == "--no-xml":
            xml = False
            i += 1
        else:
            k, v = a.split("=", 1)
            attributes[k] = v
            i += 1
    if xml:
        write_xml(os.path.join(folder, "Graphics.xml"), root_name, attributes)
    if master is not None:
        write_xml(os.path.join(folder, "GraphicsMaster.xml"), "CustomGraphics", master)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
