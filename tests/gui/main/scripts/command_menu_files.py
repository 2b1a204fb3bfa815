#!/usr/bin/env python3
"""Outside checks of the files the window's command menu writes and reads.

learns PATH        writes a ".midiLrn" learn template (ISO-8859-1) holding browser
                   load learns and prints, one per line, the text each learn's row
                   of the report must hold ("Load <what> <name> (<library>)").
report PATH        parses the learn report page with html.parser and prints the
                   first cell of every row of its inner table, one per line.
tags PATH          reads a copy file with xml.etree and prints the root's name and
                   its children's names, separated by blanks.
"""
import sys
import xml.etree.ElementTree as ET
from html.parser import HTMLParser

LEARNS = [
    # (kind, controller, channel, target word, part, name, library)
    (0xB0, 20, 0, 'Patch', 0, 'Warm Pad', 'Core'),
    (0xB0, 21, 3, 'Patch', 4, 'Bright Keys', 'Core'),
    (0x90, 60, 0, 'Multi', None, 'Night Set', 'Mine'),
]


def write_learns(path):
    root = ET.Element('DadudOzuduv', {'vers': '1.5.0'})
    learns = ET.SubElement(root, 'MIDIlearn')
    for n, (kind, number, channel, word, part, name, library) in enumerate(LEARNS):
        learns.set('ID%d' % n, str(number))
        learns.set('Ch%d' % n, str(channel))
        learns.set('Kind%d' % n, str(kind))
        learns.set('End%d' % n, '0')
        learns.set('NRPN%d' % n, '0')
        learns.set('%s%d' % (word, n), name)
        learns.set('Lib%d' % n, library)
        if part is not None:
            learns.set('PN%d' % n, str(part))
    ET.ElementTree(root).write(path, encoding='ISO-8859-1', xml_declaration=True)
    for _, _, _, _, _, name, library in LEARNS:
        print('%s (%s)' % (name, library))


class RowCells(HTMLParser):
    def __init__(self):
        super().__init__()
        self.depth = 0
        self.rows = []
        self.cell = None
        self.first = True

    def handle_starttag(self, tag, attrs):
        if tag == 'table':
            self.depth += 1
        elif tag == 'tr' and self.depth == 2:
            self.rows.append('')
            self.first = True
        elif tag == 'td' and self.depth == 2 and self.rows and self.first:
            self.cell = ''

    def handle_endtag(self, tag):
        if tag == 'table':
            self.depth -= 1
        elif tag == 'td' and self.cell is not None:
            self.rows[-1] = self.cell
            self.cell = None
            self.first = False

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def report(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        parser = RowCells()
        parser.feed(f.read())
    for row in parser.rows:
        print(row)


def tags(path):
    root = ET.parse(path).getroot()
    print(' '.join([root.tag] + [child.tag for child in root]))


if __name__ == '__main__':
    {'learns': write_learns, 'report': report, 'tags': tags}[sys.argv[1]](sys.argv[2])
