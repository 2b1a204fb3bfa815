#!/usr/bin/env python3
"""Sets the sound sources' author attribute in a library index file: each argument
NAME=AUTHOR gives the entry NAME one ATTR "AUTHOR" with that value (every other
author attribute, in any case, goes); NAME= leaves the entry without any. The file
is written back in ISO-8859-1.

usage: set_index_authors.py INDEX NAME=AUTHOR...
"""
import sys
import xml.etree.ElementTree as ET


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    path = sys.argv[1]
    wanted = dict(a.split("=", 1) for a in sys.argv[2:])
    tree = ET.parse(path)
    found = set()
    for entry in tree.getroot().iter("ENTRY"):
        name = entry.get("NAME")
        if name not in wanted:
            continue
        found.add(name)
        for attr in list(entry.findall("ATTR")):
            if (attr.get("NAME") or "").upper() == "AUTHOR":
                entry.remove(attr)
        if wanted[name]:
            ET.SubElement(entry, "ATTR", NAME="AUTHOR", VALUE=wanted[name])
    missing = set(wanted) - found
    if missing:
        print("no entries named", ", ".join(sorted(missing)))
        return 1
    tree.write(path, encoding="ISO-8859-1", xml_declaration=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
