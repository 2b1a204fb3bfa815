#!/usr/bin/env python3
"""A patch (or multi) whose first oscillator plays a user sound source that carries
no project tag of its own, for the share tests: sharing the item must find the
sound source through the item's oscillator.

Usage: share_referencing_patch.py ITEM OUT USERROOT NAME
  Writes the untagged user sound source NAME below USERROOT (laid out as
  share_sources.py lays out its sources) and OUT: the patch or multi file ITEM with
  library="User" name="NAME" on its first "OSC" element and its first entry named
  after OUT.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from share_sources import write_source  # noqa: E402


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    patch, out, root, name = argv[1:]
    with open(patch, encoding='iso-8859-1') as f:
        text = f.read()
    text, count = re.subn(r'<OSC ', '<OSC  library="User"  name="%s" ' % name, text, count=1)
    if count != 1:
        sys.stderr.write('no OSC element in %s\n' % patch)
        return 1
    entry = os.path.splitext(os.path.basename(out))[0]
    text = re.sub(r'(<ENTRYDESCR\s+name=")[^"]*"', r'\g<1>%s"' % entry, text, count=1)
    with open(out, 'w', encoding='iso-8859-1') as f:
        f.write(text)
    write_source(root, name, name, [], 550)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
