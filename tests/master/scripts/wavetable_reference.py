#!/usr/bin/python3
"""Band-limited tables of one drawn cycle, by numpy's rfft.

wavetable_reference.py CYCLE TABLES [BUNDLE]
CYCLE: 4096 float32 samples (the layer as drawn); TABLES: 64 x 4096 float32
(the tables as built). Table i must equal the cycle with every bin above
int(44100 / f) removed, f = 440 * 2^((2i - 69) / 12) * 2. BUNDLE (optional):
the exported bundle, 64 x 4096 little-endian float32, each frame the same
rotation of its table. Prints one line per table: "i kept maxdiff", then
"rotation s" for the bundle; exits 1 on a mismatch."""
import sys
import numpy as np

N = 4096
cycle = np.fromfile(sys.argv[1], dtype='<f4').astype(np.float64)
tables = np.fromfile(sys.argv[2], dtype='<f4').reshape(64, N)
spectrum = np.fft.rfft(cycle)
refs = []
bad = False
for i in range(64):
    f = 440.0 * 2.0 ** ((2 * i - 69) / 12.0) * 2.0
    keep = int(44100.0 / f)
    s = spectrum.copy()
    s[keep + 1:] = 0
    ref = np.fft.irfft(s, N)
    refs.append(ref)
    diff = float(np.max(np.abs(ref - tables[i])))
    print("%d %d %.3g" % (i, min(keep, N // 2), diff))
    if diff > 1e-4 * max(1.0, float(np.max(np.abs(ref)))):
        bad = True
if len(sys.argv) > 3:
    bundle = np.fromfile(sys.argv[3], dtype='<f4')
    if bundle.size != 64 * N:
        print("bundle size %d" % bundle.size)
        sys.exit(1)
    bundle = bundle.reshape(64, N)
    # The rotation that puts table 0 onto frame 0 must serve every frame.
    errors = [np.max(np.abs(np.roll(refs[0], -r) - bundle[0])) for r in range(N)]
    r = int(np.argmin(errors))
    print("rotation %d" % r)
    for i in range(64):
        if np.max(np.abs(np.roll(refs[i], -r) - bundle[i])) > 1e-4 * max(1.0, float(np.max(np.abs(refs[i])))):
            print("frame %d is not table %d rotated by %d" % (i, i, r))
            bad = True
sys.exit(1 if bad else 0)
