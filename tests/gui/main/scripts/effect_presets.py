#!/usr/bin/env python3
"""Writes effect and rack presets as a user's own tools would, beside the ones the
engine writes: an effect type's folder of presets and a rack preset in "Racks".

usage: effect_presets.py ROOT TYPE_NAME

ROOT is the effect presets' root folder. In ROOT/TYPE_NAME two presets are written,
"10. Python Slow.fxp_qdx" (P0..P7 = 0.1, 0.2, ... 0.8) and "20. Python Fast.fxp_qdx"
(P0..P7 = 0.8, 0.7, ... 0.1); in ROOT/Racks "Python Rack.fxr_qdx" holding TYPE_NAME in
slots 0 and 3 (P1 = 0.25 and 0.75) and no effect in slots 1 and 2. Values are written
as the eight hexadecimal digits of their single-precision bits. The written values are
printed, one "file slot P value" line each.
"""
import os
import struct
import sys


def hexbits(value):
    return "%08x" % struct.unpack(">I", struct.pack(">f", value))[0]


def slot(tag, type_name, values, active):
    attrs = ['Type="%s"' % type_name]
    attrs += ['P%d="%s"' % (k, hexbits(v)) for k, v in enumerate(values)]
    attrs.append('Active="%s"' % hexbits(active))
    return "<%s %s/>" % (tag, " ".join(attrs))


def main():
    root, type_name = sys.argv[1], sys.argv[2]
    folder = os.path.join(root, type_name)
    os.makedirs(folder, exist_ok=True)
    presets = {
        "10. Python Slow.fxp_qdx": [0.1 * (k + 1) for k in range(8)],
        "20. Python Fast.fxp_qdx": [0.1 * (8 - k) for k in range(8)],
    }
    for name, values in presets.items():
        with open(os.path.join(folder, name), "w", encoding="latin-1") as f:
            f.write(slot("KIVOEffect", type_name, values, 1.0) + "\n")
        for k, v in enumerate(values):
            print("%s 0 %d %.6f" % (name, k, struct.unpack(">f", struct.pack(">f", v))[0]))
    racks = os.path.join(root, "Racks")
    os.makedirs(racks, exist_ok=True)
    rows = []
    for s in range(4):
        if s in (0, 3):
            values = [0.5] * 8
            values[1] = 0.25 if s == 0 else 0.75
            rows.append(" " + slot("EFFMODULE", type_name, values, 1.0))
            for k, v in enumerate(values):
                print("Python Rack.fxr_qdx %d %d %.6f" % (s, k, v))
        else:
            rows.append(' <EFFMODULE Type="No Effect" Active="%s"/>' % hexbits(0.0))
    with open(os.path.join(racks, "Python Rack.fxr_qdx"), "w", encoding="latin-1") as f:
        f.write("<KIVOEffectRack>\n" + "\n".join(rows) + "\n</KIVOEffectRack>\n")


if __name__ == "__main__":
    main()
