#!/usr/bin/python3
"""The order in which an arpeggiator plays held notes, written out from the
rules in prose: one line per case on stdin, "mode octave note note ...",
answered by one line of the notes of one cycle."""
import sys

def expand(notes, choice):
    if choice < 0:
        choice = 0
    if choice <= 3:
        count = min(choice + 1, 10)
        # the whole list again, one octave higher each time
        return [n + 12 * k for k in range(count) for n in notes]
    count = min(choice - 2, 10)
    # each note in all its octaves before the next note
    return [n + 12 * k for n in notes for k in range(count)]

def outside_in(notes):
    out, lo, hi = [], 0, len(notes) - 1
    while lo <= hi:
        out.append(notes[lo]); lo += 1
        if lo <= hi:
            out.append(notes[hi]); hi -= 1
    return out

def thirds(notes, up):
    c = len(notes)
    if c <= 2:
        return list(notes) if up else list(reversed(notes))
    total = 2 * c - 3 if c % 2 else 2 * c - 4
    i = 0 if up else c - 1
    moves = (2, -1) if up else (-2, 1)
    out = []
    for k in range(total):
        out.append(notes[i])
        i += moves[k % 2]
    return out

def middle(seq):
    return seq[1:-1] if len(seq) >= 3 else []

def order(mode, choice, held):
    if mode == 8:
        notes = list(held)          # as played
    else:
        notes = sorted(held)
    if mode == 0:
        return notes
    notes = expand(notes, choice)[:321]
    up, down = notes, list(reversed(notes))
    j = outside_in(notes)
    s = list(reversed(j))
    table = {
        1: up, 2: down, 3: up + middle(down), 4: up + down, 5: down + middle(up), 6: down + up,
        7: up, 8: up, 9: [n for n in up for _ in range(2)], 10: [n for n in up for _ in range(4)],
        11: j, 12: s, 13: j + middle(s), 14: s + middle(j),
        15: thirds(notes, True), 16: thirds(notes, False),
        17: thirds(notes, True) + middle(thirds(notes, False)),
        18: thirds(notes, False) + middle(thirds(notes, True)),
    }
    return table[mode][:321]

for line in sys.stdin:
    parts = [int(x) for x in line.split()]
    if not parts:
        continue
    print(" ".join(str(n) for n in order(parts[0], parts[1], parts[2:])))
