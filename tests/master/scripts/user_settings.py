#!/usr/bin/python3
"""Writes or checks a preference file of the instrument with xml.etree.

write PATH: a file with "StreamPrimer" 0.5, "StreamRead" as a text that is no
number and a few "General" texts.
check PATH: prints the section "RhEngine" as key=value lines, then
"General" ones prefixed with "General:".
"""
import sys
import xml.etree.ElementTree as ET


def write(path):
    root = ET.Element("QuillmontPreferences")
    engine = ET.SubElement(root, "PROPERTIES_SCOPE", NAME="RhEngine")
    ET.SubElement(engine, "NVP", NAME="StreamPrimer", VALUE="0.5")
    ET.SubElement(engine, "NVP", NAME="StreamRead", VALUE="fast")
    ET.SubElement(engine, "NVP", NAME="DCEF", VALUE="/home/user/chosen folder")
    general = ET.SubElement(root, "PROPERTIES_SCOPE", NAME="General")
    ET.SubElement(general, "NVP", NAME="MasterTune", VALUE="441.5")
    ET.SubElement(general, "NVP", NAME="ScaleScope", VALUE="1")
    ET.SubElement(general, "NVP", NAME="GUI_LinkEnabled", VALUE="No")
    ET.SubElement(general, "NVP", NAME="LoadNoMIDILearn", VALUE="0")
    ET.ElementTree(root).write(path, encoding="ISO-8859-1")


def check(path):
    root = ET.parse(path).getroot()
    print("root=" + root.tag)
    for scope in root.findall("PROPERTIES_SCOPE"):
        prefix = "" if scope.get("NAME") == "RhEngine" else scope.get("NAME") + ":"
        for pair in scope.findall("NVP"):
            print(prefix + pair.get("NAME") + "=" + pair.get("VALUE"))


if __name__ == "__main__":
    {"write": write, "check": check}[sys.argv[1]](sys.argv[2])
