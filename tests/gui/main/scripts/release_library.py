#!/usr/bin/env python3
"""A sound library with a release sound source, for the release menu of a layer's
information pane: audio by sox (through the fixture helpers), the instrument files
written with xml.etree-checked tags.

Usage: release_library.py ROOT NAME
  Writes ROOT/NAME with the instrument multisamples
    "Strum"          no release tags
    "Strum Release"  Cluster=Release; Library=NAME
  each of two keys (36 and 48), one velocity layer, one stack "DI".
"""
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', '..',
                                'tools', 'fixtures'))
from layer_sources import make  # noqa: E402


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    lib = os.path.join(argv[1], argv[2])
    os.makedirs(lib, exist_ok=True)
    instruments = [('Strum', []), ('Strum Release', [('Cluster', 'Release'), ('Library', argv[2])])]
    for name, tags in instruments:
        make(lib, name, tags, [36, 48], ['wav'], 0.05, 1)
        path = os.path.join(lib, 'InstrumentMultisamples', name + '.zmap')
        text = ET.parse(path).getroot().get('ATTRIB_VALUE_DATA')
        for tag, value in tags:
            if '%s=%s;' % (tag, value) not in text:
                sys.stderr.write('%s lost its tag %s\n' % (path, tag))
                return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
