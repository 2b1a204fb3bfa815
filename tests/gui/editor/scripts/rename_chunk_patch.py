#!/usr/bin/env python3
"""Gives part N of a saved host state (the plug-in's chunk) another patch name.

usage: rename_chunk_patch.py IN OUT PART NAME

The state is the multi the plug-in writes: one SynthSubEngine per part, whose
SynthEngine/SYNTHENG/ENTRYDESCR "name" is the part's patch name. The text is
rewritten in place (only that attribute changes) and read back with xml.etree to
check that the named part, and only it, now holds the name.
"""
import re
import sys
import xml.etree.ElementTree as ET


def part_names(text):
    root = ET.fromstring(text.encode("iso-8859-1"))
    names = []
    for sub in root.findall("SynthSubEngine"):
        entry = sub.find("SynthEngine/SYNTHENG/ENTRYDESCR")
        names.append(None if entry is None else entry.get("name"))
    return names


def main():
    src, dst, part, name = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    with open(src, encoding="iso-8859-1") as f:
        text = f.read()
    before = part_names(text)
    if part >= len(before) or before[part] is None:
        sys.exit("no part %d in the state" % part)
    # The part's SYNTHENG element, then its first ENTRYDESCR.
    starts = [m.start() for m in re.finditer(r"<SynthSubEngine\b", text)]
    at = text.index("<SYNTHENG", starts[part])
    entry = re.compile(r'(<ENTRYDESCR\s+name=")([^"]*)(")')
    m = entry.search(text, at)
    text = text[: m.start(2)] + name + text[m.end(2):]
    after = part_names(text)
    expected = list(before)
    expected[part] = name
    if after != expected:
        sys.exit("rewrite changed %r into %r" % (before, after))
    with open(dst, "w", encoding="iso-8859-1") as f:
        f.write(text)


if __name__ == "__main__":
    main()
