#!/usr/bin/env python3
"""Keymap preset files for the keymap pane's tests, made outside the product.

  keymap_presets.py expected OUT ENTRIES
      OUT gets the text the preset writer's fixed forms give for ENTRIES
      (note,slot,controller,min,max;...): "<%s " opens a tag, ' %s="%d" ' is one
      attribute, ">\\n" ends the attributes, "</%s>\\n " closes.
  keymap_presets.py fixtures FOLDER
      FOLDER gets conditions.kymp, duplicates.kymp, many.kymp (10,000 entries),
      foreign.kymp (root "DrumKitKeymap"), damaged.kymp (entries with missing or
      out-of-range attributes among good ones), and for each a line of
      FOLDER/<name>.expect: the entries the reader should keep, in order.
"""
import random
import sys
import xml.etree.ElementTree as ET


def open_tag(name):
    return "<%s " % name


def attribute(name, value):
    return ' %s="%d" ' % (name, value)


def end_attributes():
    return ">\n"


def close_tag(name):
    return "</%s>\n " % name


def writer_text(entries):
    out = [open_tag("Keymap"), end_attributes()]
    for note, slot, cc, lo, hi in entries:
        out.append(open_tag("MapEntry"))
        for name, value in (("Note", note), ("SK", slot), ("CCid", cc), ("CCmin", lo), ("CCmax", hi)):
            out.append(attribute(name, value))
        out.append(end_attributes())
        out.append(close_tag("MapEntry"))
    out.append(close_tag("Keymap"))
    return "".join(out)


def parse_entries(text):
    entries = []
    for part in filter(None, text.split(";")):
        entries.append(tuple(int(v) for v in part.split(",")))
    return entries


def tree_text(root_name, entries, extra=None):
    # Written by ElementTree, in its own layout, so the reader meets a form the
    # product's writer never makes (attributes in another order, self-closed).
    root = ET.Element(root_name)
    for note, slot, cc, lo, hi in entries:
        ET.SubElement(root, "MapEntry", {"CCmax": str(hi), "SK": str(slot), "CCmin": str(lo),
                                         "Note": str(note), "CCid": str(cc)})
    for attrs in extra or []:
        ET.SubElement(root, "MapEntry", attrs)
    return ET.tostring(root, encoding="unicode")


def expect_line(entries):
    return ";".join(",".join(str(v) for v in e) for e in entries)


def fixtures(folder):
    out = {}
    conditions = [(36, 0, 64, 0, 63), (36, 1, 64, 64, 127), (38, 2, -1, 0, 127), (60, 3, 1, 10, 20)]
    out["conditions"] = (tree_text("Keymap", conditions), conditions)

    duplicates = [(40, 5, -1, 0, 127), (40, 5, -1, 0, 127), (41, 5, -1, 0, 127), (40, 5, 7, 0, 127)]
    out["duplicates"] = (writer_text(duplicates), duplicates)

    rng = random.Random(164)
    many = [(rng.randrange(128), rng.randrange(128), rng.choice([-1, -1, 1, 64]), rng.randrange(64),
             rng.randrange(64, 128)) for _ in range(10000)]
    out["many"] = (writer_text(many), many)

    out["foreign"] = (tree_text("DrumKitKeymap", [(60, 1, -1, 0, 127)]), None)

    good = [(10, 1, -1, 0, 127), (11, 2, 4, 5, 6)]
    damaged = [
        {"SK": "3"},                                   # no note
        {"Note": "12"},                                # no slot
        {"Note": "128", "SK": "1"},                    # note out of range
        {"Note": "12", "SK": "-2"},                    # slot out of range
        {"Note": "12", "SK": "1", "CCid": "200"},      # controller out of range
        {"Note": "12", "SK": "1", "CCmax": "300"},     # range out of range
        {"Note": "twelve", "SK": "1"},                 # not a number
        {"Note": "99999999999999999999", "SK": "1"},   # too large for any integer
    ]
    # Missing controller and range take their defaults.
    defaults = {"Note": "13", "SK": "4"}
    text = tree_text("Keymap", good, damaged + [defaults])
    out["damaged"] = (text, good + [(13, 4, -1, 0, 127)])

    for name, (text, expected) in out.items():
        with open("%s/%s.kymp" % (folder, name), "w", encoding="latin-1") as f:
            f.write(text)
        with open("%s/%s.expect" % (folder, name), "w") as f:
            f.write("" if expected is None else expect_line(expected))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "expected":
        with open(sys.argv[2], "w", encoding="latin-1", newline="") as f:
            f.write(writer_text(parse_entries(sys.argv[3])))
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "fixtures":
        fixtures(sys.argv[2])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
