#!/usr/bin/python3
"""Checks a recorded arpeggio file against the notes that were played.

arp_recording.py FILE TPQ TEMPO BARS START MIX GATE NOTES BENDS
NOTES: "beat:lengthbeats:key:stepvel:playedvel,..." (song positions of the
played notes); BENDS: "count:first:last;..." of the pitch-bend ramps expected
in order (values as -1..1), or "-". Prints what differs; exit status 1 then."""
import sys
import mido
import numpy as np

path, tpq, tempo, bars, start, mix, gate, notes_arg, bends_arg = sys.argv[1:10]
tpq, tempo, bars, start, mix, gate = int(tpq), float(tempo), int(bars), float(start), float(mix), float(gate)
problems = []

f = mido.MidiFile(path)
if f.ticks_per_beat != tpq:
    problems.append("ticks per quarter %d" % f.ticks_per_beat)
track = f.tracks[0]
t = 0
events = []
for m in track:
    t += m.time
    events.append((t, m))
metas = [(t, m) for t, m in events if m.is_meta]
tempos = [(t, m.tempo) for t, m in metas if m.type == "set_tempo"]
if tempos != [(0, int(round(60000000 / tempo)))]:
    problems.append("tempo events %r" % tempos)
sigs = [(t, m.numerator, m.denominator, m.clocks_per_click, m.notated_32nd_notes_per_beat)
        for t, m in metas if m.type == "time_signature"]
if sigs != [(0, 4, 4, 24, 8)]:
    problems.append("time signatures %r" % sigs)
for t, m in events:
    if not m.is_meta and getattr(m, "channel", 0) != 0:
        problems.append("event off the first channel: %r" % m)

# The expected notes: start m = position - first start, end = m + max(gate x
# length, 0.01), cut to bars x 4 - 0.0001; velocities mixed and truncated.
expected = []
if notes_arg != "-":
    first = None
    for item in notes_arg.split(","):
        beat, length, key, step, played = item.split(":")
        beat, length = float(beat), float(length)
        if first is None:
            first = beat
        if beat >= first + bars * 4:
            continue
        m = beat - first
        v = m + max(gate * length, 0.01)
        if v >= bars * 4:
            v = bars * 4 - 0.0001
            if v - m < 0.01:
                continue
        vel = int(int(played) * mix + int(step) * (1 - mix))
        expected.append((int(m * tpq), int(v * tpq), int(key), vel))
ons, found = {}, []
for t, m in events:
    if m.type == "note_on" and m.velocity > 0:
        ons.setdefault(m.note, []).append((t, m.velocity))
    elif m.type in ("note_off", "note_on"):
        t0, vel = ons[m.note].pop(0)
        found.append((t0, t, m.note, vel))
found.sort()
expected.sort()
if found != expected:
    problems.append("notes %r, expected %r" % (found, expected))

if bends_arg != "-":
    # Segments "count:first:last;..." follow each other; each is a ramp of
    # equal value steps at evenly spaced ticks.
    bends = np.array([m.pitch for t, m in events if m.type == "pitchwheel"], dtype=float) / 8192.0
    ticks = np.array([t for t, m in events if m.type == "pitchwheel"], dtype=float)
    segments = [(int(c), float(a), float(b)) for c, a, b in (x.split(":") for x in bends_arg.split(";"))]
    total = sum(c for c, _, _ in segments)
    if len(bends) != total:
        problems.append("%d bends, expected %d: %r" % (len(bends), total, bends))
    else:
        at = 0
        for count, low, high in segments:
            got = bends[at:at + count]
            want = np.linspace(low, high, count)
            if np.max(np.abs(got - want)) > 1.5 / 8192:
                problems.append("bend values %r, expected %r" % (got, want))
            steps = np.diff(ticks[at:at + count])
            if len(steps) and (np.max(steps) - np.min(steps) > 1 or np.min(steps) < 0):
                problems.append("bend ticks not evenly spaced: %r" % ticks[at:at + count])
            at += count

for p in problems:
    print(p)
sys.exit(1 if problems else 0)
