#!/usr/bin/env python3
"""Model of a linear envelope played one tick per sample.

Arguments: levels (n + 1, comma separated), lengths (n, comma separated),
the tick at which the release begins, and the number of ticks. Prints one
output value per tick.

A segment s covers positions start[s] + 1 .. start[s + 1]; the tick whose
rounded position passes start[s + 1] enters the next segment at its own
level, later ticks add the segment's slope. The point before the last holds
until the release, which runs from the value it began at to the end level in
the release length and then jumps to the end level.
"""
import sys

import numpy as np

f32 = np.float32


def main():
    levels = [f32(float(x)) for x in sys.argv[1].split(',')]
    lengths = [int(x) for x in sys.argv[2].split(',')]
    release_at = int(sys.argv[3])
    ticks = int(sys.argv[4])
    n = len(lengths)
    start = [0]
    for length in lengths:
        start.append(start[-1] + max(1, length))
    slope = [f32((levels[i + 1] - levels[i]) / f32(start[i + 1] - start[i])) for i in range(n)]
    value = levels[0]
    position = f32(0)
    segment = 0
    releasing = False
    finished = False
    remaining = f32(start[n] - start[n - 1])
    increment = slope[0]
    out = []
    for tick in range(1, ticks + 1):
        if not releasing and tick < release_at:
            if segment < n - 1:
                position = f32(position + f32(1))
                p = int(position + f32(0.5))
                if p <= start[segment + 1]:
                    value = f32(value + increment)
                else:
                    while segment < n - 1 and p > start[segment + 1]:
                        segment += 1
                    value = levels[segment]
                    increment = slope[segment]
            else:
                value = levels[n - 1]
        elif not releasing:
            releasing = True
            increment = f32((levels[n] - value) / remaining)
        elif not finished:
            value = f32(value + increment)
            remaining = f32(remaining - f32(1))
            if remaining < 0:
                value = levels[n]
                finished = True
        out.append(min(1.0, max(0.0, float(value))))
    print(','.join(repr(v) for v in out))


if __name__ == '__main__':
    main()
