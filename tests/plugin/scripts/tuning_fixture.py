#!/usr/bin/python3
"""Writes a scale file and the settings that make the master's scale the one
the settings name, as a user who picked that scale leaves them.

Usage: tuning_fixture.py DATA_FOLDER CENTS
  DATA_FOLDER  the product's data folder (its Defaults/User Settings.xml is
               merged: other settings stay)
  CENTS        how far every note of the scale lies above equal temperament

Prints, as JSON, the frequency the scale gives MIDI note 69 (A above middle C
at 440 Hz in equal temperament).
"""
import json
import os
import sys
import xml.etree.ElementTree as ET

data, cents = sys.argv[1], float(sys.argv[2])
relative = os.path.join("Settings Library", "Presets", "Tuning File", "Test", "Shifted.tun")
scale = os.path.join(data, relative)
os.makedirs(os.path.dirname(scale), exist_ok=True)
with open(scale, "w", encoding="iso-8859-1") as out:
    out.write("; every note %.0f cents above equal temperament\n[Tuning]\n" % cents)
    for n in range(128):
        out.write("note %d=%d\n" % (n, round(n * 100 + cents)))

settings = os.path.join(data, "Defaults", "User Settings.xml")
os.makedirs(os.path.dirname(settings), exist_ok=True)
if os.path.exists(settings):
    root = ET.parse(settings).getroot()
else:
    root = ET.Element("QuillmontPreferences")
general = next((s for s in root.findall("PROPERTIES_SCOPE") if s.get("NAME") == "General"), None)
if general is None:
    general = ET.SubElement(root, "PROPERTIES_SCOPE", NAME="General")
wanted = {"ScaleScope": "0", "ScaleName": scale, "TuningScope": "0", "MasterTune": "440"}
for pair in general.findall("NVP"):
    if pair.get("NAME") in wanted:
        general.remove(pair)
for name, value in wanted.items():
    ET.SubElement(general, "NVP", NAME=name, VALUE=value)
with open(settings, "wb") as out:
    out.write(ET.tostring(root, encoding="iso-8859-1", xml_declaration=False))

print(json.dumps([440.0 * 2.0 ** (round(cents) / 1200.0)]))
