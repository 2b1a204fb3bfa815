#!/usr/bin/python3
"""Writes the preference file and the scale file of a master tuning case.

write PREFS TUN: "General" with TuningScope 1, ScaleScope 0 and ScaleName TUN;
TUN a scale file with note 60 raised by 50 cents and note 62 lowered by 25.
"""
import sys
import xml.etree.ElementTree as ET


def write(prefs, tun):
    root = ET.Element("QuillmontPreferences")
    general = ET.SubElement(root, "PROPERTIES_SCOPE", NAME="General")
    ET.SubElement(general, "NVP", NAME="TuningScope", VALUE="1")
    ET.SubElement(general, "NVP", NAME="ScaleScope", VALUE="0")
    ET.SubElement(general, "NVP", NAME="ScaleName", VALUE=tun)
    ET.ElementTree(root).write(prefs, encoding="ISO-8859-1")
    with open(tun, "w", encoding="ascii") as f:
        f.write("; test scale\n[Tuning]\n")
        for n in range(128):
            cents = n * 100 + (50 if n == 60 else -25 if n == 62 else 0)
            f.write("note %d=%d\n" % (n, cents))


if __name__ == "__main__":
    write(sys.argv[2], sys.argv[3])
