#!/usr/bin/env python3
"""Outside preset files for the layer pages' preset menus, and a reader of what the
panes write.

Usage:
  layer_preset_files.py write PATH ROOT KEY=VALUE ... [@KEY=TEXT ...]
      an element ROOT whose attributes hold the floats as eight hex digits (IEEE
      bits) and the @-texts as they are, in ISO-8859-1, as the product stores presets
  layer_preset_files.py read PATH
      the root's name on the first line, then one "KEY VALUE" line per attribute:
      floats decoded from their hex digits (or decimal text), texts prefixed by '@'
Exit status 0 when the file was written or read; failures are printed otherwise.
"""
import re
import struct
import sys
import xml.etree.ElementTree as ET

HEX = re.compile(r"^[0-9a-fA-F]{8}$")


def hex_float(value):
    return struct.pack(">f", float(value)).hex()


def escape(text):
    return text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")


def write(path, root, pairs):
    attributes = []
    for pair in pairs:
        key, _, value = pair.partition("=")
        if key.startswith("@"):
            attributes.append('  %s="%s"' % (key[1:], escape(value)))
        else:
            attributes.append('  %s="%s"' % (key, hex_float(value)))
    with open(path, "w", encoding="iso-8859-1") as f:
        f.write("<%s%s >\n</%s>\n" % (root, "".join(attributes), root))


def read(path):
    root = ET.parse(path).getroot()
    print(root.tag)
    for key, text in root.attrib.items():
        if HEX.match(text):
            print("%s %.9g" % (key, struct.unpack(">f", bytes.fromhex(text))[0]))
        elif "." in text:
            print("%s %.9g" % (key, float(text)))
        else:
            print("%s @%s" % (key, text))


def main(argv):
    if len(argv) >= 3 and argv[0] == "write":
        write(argv[1], argv[2], argv[3:])
        return 0
    if len(argv) == 2 and argv[0] == "read":
        read(argv[1])
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
