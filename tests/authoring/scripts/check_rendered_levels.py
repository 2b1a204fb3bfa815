#!/usr/bin/env python3
"""Compares the audio a rendered sound source plays with sox's decode of its
recordings scaled by the gain offsets.

  check_rendered_levels.py LISTING

Each line of LISTING: the recording, the raw float32 frames the product read for
it (already scaled by the sample's saved Level), and the expected gain factor,
separated by tabs. Fails when any frame differs by more than one 24-bit step or
the lengths differ."""
import subprocess
import sys

import numpy as np

STEP = 2.0 ** -23


def main(listing):
    worst = 0.0
    checked = 0
    with open(listing) as lines:
        for line in lines:
            line = line.rstrip('\n')
            if not line:
                continue
            source, product, factor = line.split('\t')
            decoded = subprocess.run(['sox', source, '-t', 'f32', '-e', 'floating-point', '-c', '1', '-'],
                                     check=True, capture_output=True).stdout
            reference = np.frombuffer(decoded, dtype='<f4').astype(np.float64) * float(factor)
            played = np.fromfile(product, dtype='<f4').astype(np.float64)
            if played.size != reference.size:
                print('%s: %d frames played, %d decoded' % (source, played.size, reference.size))
                return 1
            if np.max(np.abs(reference)) < 0.1:
                print('%s: the decode is silent' % source)
                return 1
            diff = float(np.max(np.abs(played - reference)))
            worst = max(worst, diff)
            if diff > STEP:
                print('%s: off by %.3g (factor %s)' % (source, diff, factor))
                return 1
            checked += 1
    if checked == 0:
        print('nothing to compare')
        return 1
    print('%d recordings within %.3g (worst %.3g)' % (checked, STEP, worst))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
