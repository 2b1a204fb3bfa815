#!/usr/bin/python3
"""Hardware-profile folders for the hardware-profile menu tests, and checks of
what the product wrote.

make ROOT BASE: BASE is a multi text the product wrote (its host state). Writes
below ROOT (the profiles folder) the groups "Synthmakers" and "Other Makers":
  Synthmakers/Alpha Synth: attrib.txt with every field (SysEx on), a multi
    whose parts are named "Alpha Part 1" to "Alpha Part 8", a learn template
    with one patch-load learn on controller 74;
  Synthmakers/Beta Synth: attrib.txt with no fields at all, parts "Beta Part
    N", a template learn on controller 71;
  Other Makers/No Multi: attrib.txt and a template, but no multi.
Multis and templates are the base text with the part names, and the learns,
put in.

rename FILE PART NAME: the part's name in a multi file becomes NAME.

partnames FILE: prints the part names of a multi file, one a line.

learns FILE: prints the controller numbers of the patch-load learns a multi
file holds, one a line.

preference FILE SCOPE KEY: prints the stored value, or "(missing)".
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

PART = re.compile(rb'<SynthSubEngine\b')
ENTRY_NAME = re.compile(rb'(<ENTRYDESCR\b[^>]*?\bname=")([^"]*)(")')


def part_spans(data):
    starts = [m.start() for m in PART.finditer(data)]
    return [(s, starts[i + 1] if i + 1 < len(starts) else len(data)) for i, s in enumerate(starts)]


def set_part_name(data, part, name):
    start, end = part_spans(data)[part]
    section = ENTRY_NAME.sub(lambda m: m.group(1) + name.encode('latin-1') + m.group(3), data[start:end], 1)
    return data[:start] + section + data[end:]


def with_learn(data, controller):
    attributes = ('<MIDIlearn Ch0="0" Kind0="176" ID0="%d" End0="0" NRPN0="0" Patch0="Lead Patch" '
                  'Lib0="Core" PN0="0" ' % controller).encode('latin-1')
    return data.replace(b'<MIDIlearn ', attributes, 1).replace(b'<MIDIlearn>', attributes + b'>', 1)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def make(root, base_path):
    base = open(base_path, 'rb').read().rstrip(b'\0')
    profiles = [
        ('Synthmakers', 'Alpha Synth', 'Alpha',
         '<HWP prefix="Alpha" url="https://guide.example/alpha" NRPN="yesWithout38" hiRes="yes" outside="no" '
         'sysex="yes" manufacturerIDcode="41" synthDeviceName="JD-XA" />', 74, True),
        ('Synthmakers', 'Beta Synth', 'Beta', '<HWP />', 71, True),
        ('Other Makers', 'No Multi', 'None', '<HWP prefix="NM" />', 70, False),
    ]
    for group, name, short, attrib, controller, has_multi in profiles:
        folder = os.path.join(root, group, name)
        write(os.path.join(folder, 'attrib.txt'), attrib.encode('latin-1'))
        multi = base
        for part in range(len(part_spans(base))):
            multi = set_part_name(multi, part, '%s Part %d' % (short, part + 1))
        if has_multi:
            write(os.path.join(folder, name + '.mlt_hlv'), multi)
        write(os.path.join(folder, name + '.midiLrn'), with_learn(base, controller))


def part_names(path):
    data = open(path, 'rb').read()
    for start, end in part_spans(data):
        m = ENTRY_NAME.search(data, start, end)
        print(m.group(2).decode('latin-1') if m else '')


def learns(path):
    root = ET.fromstring(open(path, 'rb').read().rstrip(b'\0').decode('latin-1'))
    for element in root.iter('MIDIlearn'):
        for key, value in sorted(element.attrib.items()):
            if re.fullmatch(r'ID\d+', key) and element.get('Patch' + key[2:]) is not None:
                print(value)


def preference(path, scope, key):
    root = ET.parse(path).getroot()
    values = [n.get('VALUE') for s in root if s.get('NAME') == scope for n in s if n.get('NAME') == key]
    print(values[0] if values else '(missing)')


if __name__ == '__main__':
    command = sys.argv[1]
    if command == 'make':
        make(sys.argv[2], sys.argv[3])
    elif command == 'rename':
        data = open(sys.argv[2], 'rb').read()
        write(sys.argv[2], set_part_name(data, int(sys.argv[3]), sys.argv[4]))
    elif command == 'partnames':
        part_names(sys.argv[2])
    elif command == 'learns':
        learns(sys.argv[2])
    else:
        preference(sys.argv[2], sys.argv[3], sys.argv[4])
