#!/usr/bin/python3
"""Waveform files for the realignment pass, and an independent check of its result.

A waveform file is 64 frames of 4096 little-endian float32 samples (1,048,576
bytes). The alignment reference below works on the frames as numpy arrays:
  S(l)  = sum over frames of q_f[l]
  E(j)  = sum over frames and k < 2048 of q_f[j + k] - q_f[j + k + 2048]
  j     = first index of the largest E
  g     = the sign change of S nearest to j (forward first at each distance t:
          S[j+t] S[j+t+1] < 0 gives j+t, else S[j-t] S[j-t-1] < 0 gives j-t;
          none: j)
  new[h] = old[(g + h) mod 4096] for every frame.

Usage:
  waveform_realign.py make FOLDER    writes the tree below
  waveform_realign.py check FOLDER   exits 0 when every file holds what the pass
                                     should have left there, else prints why
Tree:
  Plain/Deep/A.mrvwf        bundle A (rewritten)
  Packed.db                 archive: Inner/B.mrvwf (bundle B, rewritten),
                            Inner/Long.mrvwf (bundle C + 4 bytes, left alone),
                            Inner/Short.mrvwf (1000 bytes), Neighbour.bin (256 bytes)
  Short.mrvwf               1000 bytes
  Extra.mrvwf               bundle C + 8 bytes (left alone)
  Notes.txt                 not a waveform file
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools'))
import dbarchive  # noqa: E402

FRAMES = 64
N = 4096
BYTES = FRAMES * N * 4


def bundle(phase, seed):
    """64 frames: a fundamental starting near `phase` plus frame-dependent overtones."""
    rng = np.random.default_rng(seed)
    h = np.arange(N, dtype=np.float64)
    theta = 2.0 * np.pi * (h - phase) / N
    frames = np.empty((FRAMES, N), dtype=np.float64)
    for f in range(FRAMES):
        frames[f] = ((0.6 + 0.4 * f / FRAMES) * np.sin(theta) +
                     0.25 * rng.uniform() * np.sin(3.0 * theta + 0.05 * f) +
                     0.1 * rng.uniform() * np.sin(7.0 * theta))
    return frames.astype('<f4')


def aligned(frames):
    s = frames.astype(np.float64).sum(axis=0)
    running = np.concatenate([[0.0], np.cumsum(np.concatenate([s, s]))])
    windows = running[N // 2:N // 2 + N] - running[:N]
    e = 2.0 * windows - s.sum()
    j = int(np.argmax(e)) if e.max() > -10000.0 else 0
    g = j
    for t in range(N // 2):
        if s[(j + t) % N] * s[(j + t + 1) % N] < 0.0:
            g = (j + t) % N
            break
        if s[(j - t) % N] * s[(j - t - 1) % N] < 0.0:
            g = (j - t) % N
            break
    return np.roll(frames, -g, axis=1), g


A = bundle(1000.3, 1)
B = bundle(3000.6, 2)
C = bundle(77.5, 3)
SHORT = bytes(range(200)) * 5
NEIGHBOUR = bytes(255 - i for i in range(256))
LONG = C.tobytes() + b'\x01\x02\x03\x04'
EXTRA = C.tobytes() + b'12345678'


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def make(folder):
    write(os.path.join(folder, 'Plain', 'Deep', 'A.mrvwf'), A.tobytes())
    write(os.path.join(folder, 'Packed.db'), dbarchive.build_archive([
        ('Inner', [('B.mrvwf', B.tobytes()), ('Long.mrvwf', LONG), ('Short.mrvwf', SHORT)]),
        ('Neighbour.bin', NEIGHBOUR)]))
    write(os.path.join(folder, 'Short.mrvwf'), SHORT)
    write(os.path.join(folder, 'Extra.mrvwf'), EXTRA)
    write(os.path.join(folder, 'Notes.txt'), b'not a waveform\n')


def frames_of(data):
    return np.frombuffer(data, dtype='<f4').reshape(FRAMES, N)


def check(folder):
    problems = []

    def expect(name, got, want):
        if got != want:
            problems.append(name)

    with open(os.path.join(folder, 'Plain', 'Deep', 'A.mrvwf'), 'rb') as f:
        data = f.read()
    want, g = aligned(A)
    expect('A (rotation %d)' % g, data, want.tobytes())

    archive = os.path.join(folder, 'Packed.db')
    _, entries = dbarchive.read_archive(archive)
    with open(archive, 'rb') as f:
        blob = f.read()
    table = {path: (offset, size) for kind, path, offset, size in entries if kind == 'FILE'}

    def entry(path):
        offset, size = table[path]
        return blob[offset:offset + size]

    want, g = aligned(B)
    expect('B (rotation %d)' % g, entry('Inner/B.mrvwf'), want.tobytes())
    expect('Long', entry('Inner/Long.mrvwf'), LONG)
    expect('archived Short', entry('Inner/Short.mrvwf'), SHORT)
    expect('Neighbour', entry('Neighbour.bin'), NEIGHBOUR)
    expect('archive length', len(blob), table['Neighbour.bin'][0] + len(NEIGHBOUR))
    for name, data in (('Short.mrvwf', SHORT), ('Extra.mrvwf', EXTRA), ('Notes.txt', b'not a waveform\n')):
        with open(os.path.join(folder, name), 'rb') as f:
            expect(name, f.read(), data)
    # The reference must actually move both bundles, or the check shows nothing.
    if aligned(A)[1] == 0 or aligned(B)[1] == 0:
        problems.append('fixture without rotation')
    for p in problems:
        print('differs: ' + p)
    return 1 if problems else 0


def main(argv):
    if len(argv) == 3 and argv[1] == 'make':
        make(argv[2])
        return 0
    if len(argv) == 3 and argv[1] == 'check':
        return check(argv[2])
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
