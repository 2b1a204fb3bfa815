#!/usr/bin/env python3
"""Prints, as one JSON list, the attributes of every element of a name in the
library files given, in file and document order: NAME:i a whole number, NAME:f
a float stored as the hex digits of its bits.

Usage: xml_attribute_values.py ELEMENT NAME:i|f[,NAME:i|f...] FILE...
Fails when a file does not parse or holds no such element."""
import json
import re
import struct
import sys
import xml.etree.ElementTree as ET


def value(text, kind):
    if kind == 'i' and re.fullmatch(r'-?\d+', text):
        return int(text)
    if kind == 'f' and re.fullmatch(r'[0-9A-Fa-f]{1,8}', text):
        return struct.unpack('>f', bytes.fromhex(text.rjust(8, '0')))[0]
    raise ValueError('not a number of kind %s: %r' % (kind, text))


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    element, attributes, files = argv[1], argv[2].split(','), argv[3:]
    values = []
    for path in files:
        found = [e for e in ET.parse(path).getroot().iter(element)]
        if not found:
            print('%s: no %s' % (path, element))
            return 1
        for e in found:
            values.append([value(e.get(a.split(':')[0]), a.split(':')[1]) for a in attributes])
    print(json.dumps(values))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
