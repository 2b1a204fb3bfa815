#!/usr/bin/env python3
"""Lays out sound-source and patch library folders of every branch under a root:
factory and expansion libraries, the user's default and sharing libraries, named
user libraries and case variants of the branch and library names. Each library
gets an index file with one entry. Prints one line per library: the index set
(sounds or patches), the parent folder and the library's name."""
import os
import sys
from xml.sax.saxutils import quoteattr

LIBRARIES = [
    ("sounds", "Sounds/Factory", "Core Library"),
    ("sounds", "Sounds/Cobalune", "Expansion One"),
    ("sounds", "Sounds", "User Stuff"),
    ("sounds", "Sounds", "Sharing"),
    ("sounds", "Sounds", "My Pads"),
    ("sounds", "Sounds", "drums kit"),
    ("sounds", "Sounds", "user lowercase"),
    ("patches", "Patches/Factory", "Core Patches"),
    ("patches", "Patches", "User"),
    ("patches", "Patches", "Usery Things"),
    ("patches", "Patches", "sharing"),
    ("patches", "Patches", "My Pads"),
    ("patches", "Patches", "Brass Box"),
    ("patches", "Patches/factory", "Lower Branch"),
    ("patches", "Patches/Cobalune/Bonus", "Deep Expansion"),
]


def main():
    root = sys.argv[1]
    extension = sys.argv[2]
    for kind, parent, name in LIBRARIES:
        folder = os.path.join(root, parent, name)
        os.makedirs(os.path.join(folder, "Items"), exist_ok=True)
        entry = "ENTRY NAME=%s PATH=%s" % (quoteattr(name + " item"), quoteattr("Items/" + name + " item." + extension))
        text = ('<?xml version="1.0" encoding="ISO-8859-1"?>\n<INDEX VERSION="2">\n'
                '  <%s>\n    <ATTR NAME="Category" VALUE="Pads"/>\n  </ENTRY>\n</INDEX>\n' % entry)
        with open(os.path.join(folder, extension + ".index"), "w", encoding="iso-8859-1") as f:
            f.write(text)
        print("%s\t%s\t%s" % (kind, os.path.join(root, parent), name))


if __name__ == "__main__":
    main()
