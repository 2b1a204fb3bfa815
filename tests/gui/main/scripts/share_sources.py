#!/usr/bin/env python3
"""User sound sources for the share tests, laid out as the user's import leaves them:
ROOT/<name>/<name>.zmap (the instrument file, whose tags name the project) beside
ROOT/<name>/<name>/ (the sound source's data: a few audio files and a text file).

Usage: share_sources.py ROOT PROJECT[,PROJECT...]
  Writes "Bell" and "Choir" (both tagged with the projects), and "Odd", whose folder
  is named "Odd Folder" although its instrument is "Odd" (also tagged with them).
  Prints one line per sound source: its name and its folder.
"""
import os
import struct
import sys
import wave


def write_wav(path, frequency, frames=2205):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        samples = [int(12000 * (((i * frequency // 44100) % 2) * 2 - 1)) for i in range(frames)]
        w.writeframes(struct.pack('<%dh' % frames, *samples))


def write_source(root, folder_name, name, projects, frequency):
    folder = os.path.join(root, folder_name)
    data = os.path.join(folder, name)
    write_wav(os.path.join(data, 'AudioFiles', 'k60.wav'), frequency)
    write_wav(os.path.join(data, 'AudioFiles', 'k72.wav'), frequency * 2)
    with open(os.path.join(data, 'notes.txt'), 'w', encoding='iso-8859-1') as f:
        f.write('%s: recorded by the user\n' % name)
    with open(os.path.join(folder, name + '.zmap'), 'w', encoding='iso-8859-1') as f:
        tags = 'Category=Keys;' + ''.join('Project=%s;' % p for p in projects)
        f.write('<InstrumentMultisample  ATTRIB_VALUE_DATA="%s" >\n</InstrumentMultisample>\n' % tags)
    print('%s\t%s' % (name, folder))


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    root, projects = argv[1], argv[2].split(',')
    write_source(root, 'Bell', 'Bell', projects, 440)
    write_source(root, 'Choir', 'Choir', projects, 220)
    write_source(root, 'Odd Folder', 'Odd', projects, 330)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
