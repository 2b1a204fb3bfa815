#!/usr/bin/python3
"""Random note streams as Standard MIDI files (written with mido) and what a
part with a small voice pool must do with them, from an independent model of
its voice rules; plus the harmony targets of every scale mode.

Usage: voice_stream_reference.py OUTPUT_FOLDER STREAMS

Conventions shared with the test that plays the files:
  - one tick is 100 frames; between two events every sounding voice ages by
    the frames between them;
  - the pool holds POOL voices and the part's limit is LIMIT voices;
  - after each channel message the test lists the voices in start order as
    key/note-off/released, which must match the model's lines.
"""
import os
import random
import sys

import mido

POOL = 8
LIMIT = 6
FRAMES_PER_TICK = 100


class Voice:
    def __init__(self, key):
        self.key = key
        self.age = 0
        self.note_off = False
        self.released = False


def voice_limit(voices, n):
    count = sum(1 for v in voices if not v.released)
    excess = count - n
    if excess <= 0:
        return
    kept = [(0, None), (0, None), (0, None)]  # low, middle, high
    for v in voices:
        if v.released or not v.note_off:
            continue
        score = v.age * v.key  # exact: Python integers do not overflow
        if score > kept[2][0]:
            kept = [kept[1], kept[2], (score, v)]
        elif score > kept[1][0]:
            kept = [kept[1], (score, v), kept[2]]
        elif score > kept[0][0]:
            kept[0] = (score, v)
    released = 0
    for score, v in reversed(kept):
        if released >= excess:
            break
        if v is not None and not v.released:
            v.released = True
            v.note_off = True
            released += 1
    for passes in (lambda v: v.note_off, lambda v: True):
        for v in voices:
            if released >= excess:
                break
            if not v.released and passes(v):
                v.released = True
                v.note_off = True
                released += 1


def start(voices, key):
    def steal():
        for i, v in enumerate(voices):
            if v.released:
                del voices[i]
                return True
        return False

    if len(voices) >= POOL:
        if not steal():
            voice_limit(voices, LIMIT)
            if not steal():
                return
    voices.append(Voice(key))


def listing(voices):
    return " ".join("%d/%d/%d" % (v.key, int(v.note_off), int(v.released)) for v in voices)


def make_stream(rng):
    """Absolute-tick messages: notes, some velocity-0 note-offs, all-notes-off,
    with gaps from one tick to several minutes."""
    events = []
    tick = 0
    held = []
    for _ in range(rng.randint(60, 140)):
        r = rng.random()
        if r < 0.08:
            tick += rng.randint(20000, 300000)
        else:
            tick += rng.randint(0, 400)
        r = rng.random()
        if held and r < 0.40:
            key = held.pop(rng.randrange(len(held)))
            if rng.random() < 0.5:
                events.append((tick, mido.Message("note_on", note=key, velocity=0)))
            else:
                events.append((tick, mido.Message("note_off", note=key, velocity=rng.randint(0, 127))))
        elif r < 0.43:
            events.append((tick, mido.Message("control_change", control=123, value=0)))
            held = []
        else:
            key = rng.randint(21, 127)
            events.append((tick, mido.Message("note_on", note=key, velocity=rng.randint(1, 127))))
            held.append(key)
    return events


def play(events):
    voices = []
    lines = []
    last = 0
    for tick, msg in events:
        frames = (tick - last) * FRAMES_PER_TICK
        last = tick
        for v in voices:
            v.age += frames
        if msg.type == "note_on" and msg.velocity > 0:
            start(voices, msg.note)
        elif msg.type in ("note_on", "note_off"):
            for v in voices:
                if v.key == msg.note:
                    v.note_off = True
        elif msg.type == "control_change":
            for v in voices:
                v.note_off = True
        lines.append(listing(voices))
    return lines


def write_stream(path, events):
    mid = mido.MidiFile(type=0, ticks_per_beat=480)
    track = mido.MidiTrack()
    mid.tracks.append(track)
    last = 0
    for tick, msg in events:
        track.append(msg.copy(time=tick - last))
        last = tick
    track.append(mido.MetaMessage("end_of_track", time=0))
    mid.save(path)


SCALES = [
    [0, 2, 4, 5, 7, 9, 11, 12],
    [0, 2, 3, 5, 7, 8, 10, 12],
    [0, 2, 3, 5, 7, 8, 11, 12],
]


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def trunc_mod(a, b):
    return a - b * trunc_div(a, b)


def harmony_target(mode, note, semitones):
    if mode == 0:
        return note + semitones
    row = 2 if mode > 36 else min(max(trunc_div(mode - 1, 12), 0), 2)
    root = trunc_mod(mode - 1, 12)
    q = trunc_mod(note - root, 12)
    leading = 0
    while leading < 8 and SCALES[row][leading] < q:
        leading += 1
    g = semitones + leading
    m = trunc_mod(g, 7)
    e = SCALES[row][m] if m >= 0 else SCALES[row][m + 7] - 12
    return note - q + 12 * trunc_div(g, 7) + e


def main():
    folder = sys.argv[1]
    streams = int(sys.argv[2])
    rng = random.Random(6315)
    for n in range(streams):
        events = make_stream(rng)
        write_stream(os.path.join(folder, "stream%d.mid" % n), events)
        with open(os.path.join(folder, "stream%d.txt" % n), "w") as out:
            for line in play(events):
                out.write(line + "\n")
    with open(os.path.join(folder, "harmony.txt"), "w") as out:
        for mode in range(0, 41):
            for note in range(0, 128, 5):
                for semitones in range(-24, 25, 3):
                    out.write("%d %d %d %d\n" % (mode, note, semitones, harmony_target(mode, note, semitones)))


if __name__ == "__main__":
    main()
