#!/usr/bin/env python3
"""A sound library with a release sound source, for the release menu of a layer's
information pane: audio by sox (through the fixture helpers), the instrument files
checked with xml.etree.

Usage: release_library.py ROOT NAME
  Writes ROOT/NAME with the instrument multisamples
    "Strum"          no release tags
    "Strum Release"  Cluster=Release; Library=NAME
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
    instruments = [('Strum', [], ['wav']),
                   ('Strum Release', [('Cluster', 'Release'), ('Library', argv[2])], ['wav'])]
    return write_library(argv[1], argv[2], instruments)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
