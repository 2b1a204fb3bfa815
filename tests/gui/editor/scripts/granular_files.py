#!/usr/bin/env python3
"""Outside inputs and readers for the granular and unison pages.

Usage:
  granular_files.py library ROOT NAME
      Writes the sound library ROOT/NAME with three instruments of one zone over
      every key (sampled at key 60), mono audio made by sox (one second unless said):
        "Silent"  silence
        "Sine"    a 440 Hz sine at -6 dB
        "Sweep"   a sine sweeping 100 to 4000 Hz that fades from full to nothing,
                  so that its loud part is its beginning
        "Short"   500 frames of a full-scale sine, fewer than an outline's points
  granular_files.py preset PATH KEY=VALUE ...
      Writes a "Granularity" preset (ISO-8859-1, values as the bits of their
      floats in hex) with exactly the keys given.
  granular_files.py read PATH
      Prints each attribute of a "Granularity" preset as KEY VALUE (the float
      its hex bits stand for), one a line; fails for another root.
  granular_files.py peaks WAV
      Prints how many spectral peaks within 150 Hz of the strongest reach -30 dB
      of it, and the strongest's frequency (numpy's FFT of the first channel of
      a 16-bit WAV).
  granular_files.py near WAV F0
      Prints the fraction of the spectral energy between F0 / 2 and 2 F0 that
      lies within 3 % of F0 (numpy's FFT of the first channel of a 16-bit WAV).
  granular_files.py buckets WAV N
      Prints the minimum and maximum of each of N buckets of floor(F / N)
      frames of the WAV's first channel, as floats of -1 to 1 (numpy).
  granular_files.py columns PNG
      Prints, for each column x of the picture, the rows whose pixel is not
      the one at (0, 0): "x top bottom count", for columns with any.
"""
import os
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', '..',
                                'tools', 'fixtures'))
from sample_library import hexbits, stack_body, write, zone_elements  # noqa: E402
from library_tree import escape_attribute as esc  # noqa: E402

SOUNDS = {
    'Silent': ['synth', '1', 'sine', '440', 'vol', '0'],
    'Sine': ['synth', '1', 'sine', '440', 'gain', '-6'],
    'Sweep': ['synth', '1', 'sine', '100-4000', 'fade', 't', '0', '1', '1'],
    'Short': ['synth', '500s', 'sine', '440'],
}


def library(root, name):
    lib = os.path.join(root, name)
    for sound, effect in SOUNDS.items():
        samples = sound + ' Samples'
        folder = os.path.join(lib, 'SampledInstruments', samples)
        write(os.path.join(folder, 'SampledInstrument.xml'),
              '<SampledInstrument  PitchedInstr="1"  Level="%s" >\n</SampledInstrument>\n' % hexbits(1.0))
        rel = 'AudioFiles/k60.wav'
        audio = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(audio), exist_ok=True)
        subprocess.check_call(['sox', '-D', '-n', '-c', '1', '-r', '44100', '-b', '16', '-t', 'wavpcm', audio]
                              + effect, stderr=subprocess.DEVNULL)
        bundle = os.path.join(folder, 'Pitch 60')
        write(os.path.join(bundle, 'HitBundle.xml'), '<HitBundle  BundleKind="60"  Level="%s" />\n' % hexbits(1.0))
        write(os.path.join(bundle, 'DI.xml'), stack_body(1, 1, (rel, 60)))
        write(os.path.join(lib, 'InstrumentMultisamples', sound + '.zmap'),
              '<InstrumentMultisample  ATTRIB_VALUE_DATA="%s" >\n%s</InstrumentMultisample>\n'
              % (esc('Category=Keys;'), zone_elements([60], samples)))
    return 0


def preset(path, pairs):
    attributes = ''
    for pair in pairs:
        key, value = pair.split('=', 1)
        attributes += '  %s="%s"' % (key, hexbits(float(value)))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='iso-8859-1') as f:
        f.write('<?xml version="1.0" encoding="ISO-8859-1"?>\n<Granularity%s />\n' % attributes)
    return 0


def read(path):
    root = ET.parse(path).getroot()
    if root.tag != 'Granularity':
        sys.stderr.write('root %s\n' % root.tag)
        return 1
    for key, value in root.attrib.items():
        number = struct.unpack('>f', struct.pack('>I', int(value, 16)))[0]
        print('%s %.9g' % (key, number))
    return 0


def peaks(path):
    import numpy as np
    import wave
    with wave.open(path, 'rb') as w:
        frames = w.readframes(w.getnframes())
        channels = w.getnchannels()
    data = np.frombuffer(frames, dtype='<i2').astype(np.float64)[::channels] / 32768.0
    spectrum = np.abs(np.fft.rfft(data * np.hanning(len(data)))) ** 2
    freqs = np.fft.rfftfreq(len(data), 1.0 / 44100.0)
    strongest = int(np.argmax(spectrum))
    near = (freqs > freqs[strongest] - 150) & (freqs < freqs[strongest] + 150)
    band = spectrum[near]
    floor = band.max() * 1e-3
    count = sum(1 for i in range(1, len(band) - 1)
                if band[i] > band[i - 1] and band[i] > band[i + 1] and band[i] > floor)
    print('%d %.3f' % (count, freqs[strongest]))
    return 0


def near(path, f0):
    import numpy as np
    import wave
    with wave.open(path, 'rb') as w:
        frames = w.readframes(w.getnframes())
        channels = w.getnchannels()
    data = np.frombuffer(frames, dtype='<i2').astype(np.float64)[::channels] / 32768.0
    spectrum = np.abs(np.fft.rfft(data * np.hanning(len(data)))) ** 2
    freqs = np.fft.rfftfreq(len(data), 1.0 / 44100.0)
    band = (freqs > f0 / 2) & (freqs < f0 * 2)
    close = band & (np.abs(freqs - f0) < 0.03 * f0)
    total = spectrum[band].sum()
    print('%.6f' % (spectrum[close].sum() / total if total > 0 else 0.0))
    return 0


def buckets(path, n):
    import numpy as np
    import wave
    with wave.open(path, 'rb') as w:
        frames = w.readframes(w.getnframes())
        channels = w.getnchannels()
    data = np.frombuffer(frames, dtype='<i2').astype(np.float64)[::channels] / 32768.0
    width = len(data) // n
    for k in range(n):
        part = data[k * width:(k + 1) * width]
        print('%.9g %.9g' % (part.min(), part.max()))
    return 0


def columns(path):
    import zlib
    with open(path, 'rb') as f:
        data = f.read()
    pos = 8
    width = height = 0
    idat = b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            if depth != 8 or colour != 6:
                sys.stderr.write('not 8-bit RGBA\n')
                return 1
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows = []
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    ground = rows[0][0:4]
    for x in range(width):
        marked = [y for y in range(height) if rows[y][4 * x:4 * x + 4] != ground]
        if marked:
            print('%d %d %d %d' % (x, marked[0], marked[-1], len(marked)))
    return 0


def main(argv):
    if len(argv) >= 4 and argv[1] == 'library':
        return library(argv[2], argv[3])
    if len(argv) >= 3 and argv[1] == 'preset':
        return preset(argv[2], argv[3:])
    if len(argv) == 3 and argv[1] == 'read':
        return read(argv[2])
    if len(argv) == 3 and argv[1] == 'peaks':
        return peaks(argv[2])
    if len(argv) == 4 and argv[1] == 'near':
        return near(argv[2], float(argv[3]))
    if len(argv) == 4 and argv[1] == 'buckets':
        return buckets(argv[2], int(argv[3]))
    if len(argv) == 3 and argv[1] == 'columns':
        return columns(argv[2])
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
