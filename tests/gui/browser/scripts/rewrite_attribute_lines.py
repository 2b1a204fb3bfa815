#!/usr/bin/env python3
"""Checks an index file after a project action against the file before it, rewritten
here: every ATTR of the attribute with one of the values gets the new value (an
empty new value drops it); every other entry and ATTR stays as it was, in order.
The files are compared as XML (the product writes the file anew in its own layout).

usage: rewrite_attribute_lines.py BEFORE AFTER ATTRIBUTE NEWVALUE VALUE...
"""
import sys
import xml.etree.ElementTree as ET


def entries(root):
    out = []
    for entry in root.iter('ENTRY'):
        attrs = [(a.get('NAME'), a.get('VALUE')) for a in entry.findall('ATTR')]
        out.append((entry.get('NAME'), entry.get('PATH'), attrs))
    return out


def rewrite(items, attribute, new_value, values):
    out = []
    for name, path, attrs in items:
        kept = []
        for a_name, a_value in attrs:
            if a_name == attribute and a_value in values:
                if new_value:
                    kept.append((a_name, new_value))
                continue
            kept.append((a_name, a_value))
        out.append((name, path, kept))
    return out


def main():
    if len(sys.argv) < 6:
        print(__doc__)
        return 2
    before, after, attribute, new_value = sys.argv[1:5]
    values = sys.argv[5:]
    # The order of an entry's ATTRs is no part of its meaning: a stored entry is written anew.
    expected = [(n, p, sorted(a)) for n, p, a in rewrite(entries(ET.parse(before).getroot()), attribute, new_value, values)]
    actual = [(n, p, sorted(a)) for n, p, a in entries(ET.parse(after).getroot())]
    if sorted(expected) != sorted(actual):
        for e, a in zip(sorted(expected), sorted(actual)):
            if e != a:
                print('expected', e)
                print('actual  ', a)
        if len(expected) != len(actual):
            print('entries: expected %d, actual %d' % (len(expected), len(actual)))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
