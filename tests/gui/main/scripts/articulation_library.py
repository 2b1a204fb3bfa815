#!/usr/bin/env python3
"""A sound library for the articulation editor: an item with two articulation
values and the companions its menus offer. Audio by sox (through the fixture
helpers), the instrument files checked with xml.etree.

Usage: articulation_library.py ROOT NAME
  Writes ROOT/NAME with the instrument multisamples
    "Grand"          Cluster=Sustain; Cluster=Legato; Library=NAME
    "Grand Rel"      Cluster=Release; Library=NAME
    "Grand Rel Soft" Cluster=Release; Library=NAME
    "Grand Leg"      Cluster=Legato; Library=NAME
    "Grand Pedal"    Cluster=PedalNoise; Library=NAME
  each of two keys (36 and 48), one velocity layer, one stack "DI".
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sublayer_library import write_library  # noqa: E402


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    lib = argv[2]
    instruments = [('Grand', [('Cluster', 'Sustain'), ('Cluster', 'Legato'), ('Library', lib)], ['wav']),
                   ('Grand Rel', [('Cluster', 'Release'), ('Library', lib)], ['wav']),
                   ('Grand Rel Soft', [('Cluster', 'Release'), ('Library', lib)], ['wav']),
                   ('Grand Leg', [('Cluster', 'Legato'), ('Library', lib)], ['wav']),
                   ('Grand Pedal', [('Cluster', 'PedalNoise'), ('Library', lib)], ['wav'])]
    return write_library(argv[1], lib, instruments)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
