#!/usr/bin/env python3
"""A sound library whose instruments name their sublayers in their tags, for the
part editor's information pane: audio by sox and flac (through the fixture
helpers), the instrument files written with xml.etree.

Usage: sublayer_library.py ROOT NAME
  Writes ROOT/NAME with the instrument multisamples
    "Duo"    Sublayer_2=Room; its first sample FLAC-coded (then a WAV)
    "Plain"  no sublayer tags; WAV samples only
  each of two keys (36 and 48), one velocity layer, one stack "DI".
"""
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', '..',
                                'tools', 'fixtures'))
from layer_sources import make  # noqa: E402

INSTRUMENTS = [
    ('Duo', [('Sublayer_2', 'Room')], ['flac', 'wav']),
    ('Plain', [], ['wav']),
]


def write_library(root, library, instruments):
    """Writes ROOT/LIBRARY with the instruments (name, tags, sample formats), each of
    keys 36 and 48; 0, or 1 when an instrument file lost a tag."""
    lib = os.path.join(root, library)
    os.makedirs(lib, exist_ok=True)
    for name, tags, formats in instruments:
        make(lib, name, tags, [36, 48], formats, 0.05, 1)
        # The instrument file must parse and carry the tags as written.
        path = os.path.join(lib, 'InstrumentMultisamples', name + '.zmap')
        text = ET.parse(path).getroot().get('ATTRIB_VALUE_DATA')
        for tag, value in tags:
            if '%s=%s;' % (tag, value) not in text:
                sys.stderr.write('%s lost its tag %s\n' % (path, tag))
                return 1
    return 0


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    return write_library(argv[1], argv[2], INSTRUMENTS)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
