#!/usr/bin/env python3
"""Writes a parameter-list file as the custom pages' target menu reads it, and prints
what an outside reader finds in it.

Usage: parameter_list.py FILE [ENTRIES]
The file (ISO-8859-1, checked with xmllint) holds a root element whose first child is
the menu: its attributes a0, a1, ... are entries, its child elements submenus titled
by "name", nested to any depth. With ENTRIES (a count) the menu is flat with that many
numbered entries; otherwise a fixed tree with nested submenus, entries that are no
numbers and ISO-8859-1 titles.
Prints the entries' numbers in the menu's order (entries of a menu first, then its
submenus, depth first), each read as C's atoi reads it, comma-separated.
"""
import re
import subprocess
import sys
import xml.etree.ElementTree as ET


def atoi(text):
    match = re.match(r"\s*([+-]?\d+)", text)
    return int(match.group(1)) if match else 0


def walk(element, out):
    i = 0
    while "a%d" % i in element.attrib:
        out.append(atoi(element.attrib["a%d" % i]))
        i += 1
    for child in element:
        walk(child, out)


def menu(parent, tag, name, entries):
    element = ET.SubElement(parent, tag, {"name": name} if name is not None else {})
    for i, entry in enumerate(entries):
        element.set("a%d" % i, str(entry))
    return element


def main(argv):
    path = argv[1]
    root = ET.Element("Menus")
    if len(argv) > 2:
        menu(root, "menu", "All", range(7, 7 + int(argv[2])))
    else:
        top = menu(root, "menu", "Parameters", ["12", "abc", " 7x"])
        amp = menu(top, "menu", "Ampli\u00e9 H\u00f6he", ["30", "-4"])
        menu(menu(amp, "sub", "\u00c9cho", ["100", "101"]), "deep", "Tief", ["2500"])
        menu(top, "menu", "Leer", [])
        menu(top, "menu", "Filtre \u00e0 peigne", ["7", "13"])
    with open(path, "wb") as f:
        f.write(b'<?xml version="1.0" encoding="ISO-8859-1"?>\n')
        f.write(ET.tostring(root, encoding="ISO-8859-1", xml_declaration=False))
        f.write(b"\n")
    subprocess.run(["xmllint", "--noout", path], check=True)
    numbers = []
    walk(ET.parse(path).getroot()[0], numbers)
    print(",".join(str(n) for n in numbers))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
