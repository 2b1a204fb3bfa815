#!/usr/bin/python3
"""A waveform bundle made from WAV files, and files with awkward names to drop.

  waveform_bundle_from_wavs.py bundle FOLDER WAV...
      every WAV (written by sox) becomes a member "Member N.mrvwf" of the bundle
      FOLDER: its first 262144 samples (64 frames of 4096) as little-endian
      32-bit floats, read with python3's wave module; the member list
      "archiveMetadata.wfbarmd" names them as wf0, wf1, ... (xml.etree).
  waveform_bundle_from_wavs.py truncate SOURCE TARGET BYTES
      a copy of SOURCE cut to its first BYTES bytes.
  waveform_bundle_from_wavs.py names FOLDER
      makes two small WAV files whose names hold spaces and non-ASCII letters
      and prints their paths, one a line.
"""
import array
import os
import sys
import wave
import xml.etree.ElementTree as ET

FLOATS = 64 * 4096


def wav_floats(path):
    with wave.open(path, 'rb') as w:
        width = w.getsampwidth()
        frames = w.readframes(w.getnframes())
        channels = w.getnchannels()
    if width != 2:
        raise SystemExit('expected 16-bit WAV: ' + path)
    samples = array.array('h', frames)[::channels]
    out = array.array('f', (s / 32768.0 for s in samples[:FLOATS]))
    if len(out) < FLOATS:
        raise SystemExit('too short: ' + path)
    if sys.byteorder != 'little':
        out.byteswap()
    return out.tobytes()


def make_bundle(folder, wavs):
    os.makedirs(folder, exist_ok=True)
    members = {}
    for i, wav in enumerate(wavs):
        name = 'Member %d.mrvwf' % i
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(wav_floats(wav))
        members['wf%d' % i] = name
    root = ET.Element('WaveformBundle', members)
    ET.ElementTree(root).write(os.path.join(folder, 'archiveMetadata.wfbarmd'), encoding='ISO-8859-1',
                               xml_declaration=True)


def make_names(folder):
    os.makedirs(folder, exist_ok=True)
    for name in ('kick drum one.wav', 'Gl\u00fcck \u00e9t\u00e9 \u97f3.wav'):
        path = os.path.join(folder, name)
        with wave.open(path, 'wb') as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(44100)
            w.writeframes(b'\0\0' * 64)
        sys.stdout.buffer.write(path.encode('utf-8') + b'\n')


def main():
    if sys.argv[1] == 'bundle':
        make_bundle(sys.argv[2], sys.argv[3:])
    elif sys.argv[1] == 'truncate':
        with open(sys.argv[2], 'rb') as f:
            data = f.read(int(sys.argv[4]))
        with open(sys.argv[3], 'wb') as f:
            f.write(data)
    elif sys.argv[1] == 'names':
        make_names(sys.argv[2])
    else:
        raise SystemExit(__doc__)


if __name__ == '__main__':
    main()
