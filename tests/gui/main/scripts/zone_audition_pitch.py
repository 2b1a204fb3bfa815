#!/usr/bin/env python3
"""Checks that a rendered audition holds the pitch of the zone's own sample.

Usage: zone_audition_pitch.py RENDERED.f32 RATE NOTE VELOCITY ZONES.txt
  RENDERED.f32 is raw mono float32 at RATE. ZONES.txt is the fixture's listing
  ("min max root minvel maxvel hz file"). The velocity layer of the zone that holds
  NOTE and VELOCITY names the sample; its frequency is measured with numpy on the
  file itself and moved by NOTE - root semitones. Prints both frequencies; exits 1
  when they differ by more than 1 % or the output is silent.
"""
import sys
import wave

import numpy as np


def peak_hz(signal, rate):
    signal = signal - np.mean(signal)
    window = np.hanning(len(signal))
    spectrum = np.abs(np.fft.rfft(signal * window, 8 * len(signal)))
    k = int(np.argmax(spectrum[1:])) + 1
    if 1 <= k < len(spectrum) - 1:
        a, b, c = spectrum[k - 1], spectrum[k], spectrum[k + 1]
        k = k + 0.5 * (a - c) / (a - 2 * b + c)
    return k * rate / (8 * len(signal))


def main(argv):
    if len(argv) != 6:
        sys.stderr.write(__doc__)
        return 2
    rendered = np.fromfile(argv[1], dtype=np.float32)
    rate, note, velocity = int(argv[2]), int(argv[3]), int(argv[4])
    chosen = None
    for line in open(argv[5]):
        lo, hi, root, vlo, vhi, hz, path = line.split(None, 6)
        if int(lo) <= note <= int(hi) and int(vlo) <= velocity <= int(vhi):
            chosen = (int(root), path.strip())
            break
    if chosen is None:
        print('no zone at %d/%d' % (note, velocity))
        return 1
    with wave.open(chosen[1]) as w:
        source = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').astype(np.float64)
        source_rate = w.getframerate()
    expected = peak_hz(source[:16384], source_rate) * 2.0 ** ((note - chosen[0]) / 12.0)
    if np.max(np.abs(rendered)) < 1e-3:
        print('silent output')
        return 1
    # The audition's steady middle, past the attack.
    body = rendered[len(rendered) // 4:]
    got = peak_hz(body, rate)
    print('expected %.2f Hz, rendered %.2f Hz' % (expected, got))
    return 0 if abs(got / expected - 1.0) < 0.01 else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
