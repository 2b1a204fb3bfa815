#!/usr/bin/env python3
"""Checks an index file after a bulk type rename against the file before it, renamed
here: every ATTR named OLD (case counts) of the listed entries is named NEW, its value
kept; every other entry and ATTR stays as it was. Compared as XML (the product writes
the file anew in its own layout).

usage: rename_attribute_type.py BEFORE AFTER OLD NEW
"""
import sys
import xml.etree.ElementTree as ET


def entries(root):
    out = []
    for entry in root.iter('ENTRY'):
        attrs = sorted((a.get('NAME'), a.get('VALUE')) for a in entry.findall('ATTR'))
        out.append((entry.get('NAME'), entry.get('PATH'), attrs))
    return sorted(out)


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    before, after, old, new = sys.argv[1:5]
    expected = []
    for name, path, attrs in entries(ET.parse(before).getroot()):
        renamed = sorted((new if a_name == old else a_name, a_value) for a_name, a_value in attrs)
        expected.append((name, path, renamed))
    actual = entries(ET.parse(after).getroot())
    if sorted(expected) != actual:
        for e, a in zip(sorted(expected), actual):
            if e != a:
                print('expected', e)
                print('actual  ', a)
        if len(expected) != len(actual):
            print('entries: expected %d, actual %d' % (len(expected), len(actual)))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
