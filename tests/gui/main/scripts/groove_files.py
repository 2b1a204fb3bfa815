#!/usr/bin/env python3
"""Writes the groove files the arpeggiator page's drop tests use, with python3-mido,
and prints what mido reads back from each: its division and its notes (begin tick,
end tick, key, velocity), one file a line as JSON.

usage: groove_files.py FOLDER
"""
import json
import os
import sys

import mido


def notes_of(path):
    """The notes of every track, each note-on paired with the next note-off of its key."""
    f = mido.MidiFile(path)
    notes = []
    for track in f.tracks:
        tick = 0
        open_notes = {}
        for msg in track:
            tick += msg.time
            if msg.type == "note_on" and msg.velocity > 0:
                open_notes.setdefault(msg.note, []).append((tick, msg.velocity))
            elif msg.type in ("note_off", "note_on") and open_notes.get(msg.note):
                begin, velocity = open_notes[msg.note].pop(0)
                notes.append([begin, tick, msg.note, velocity])
    notes.sort()
    return {"division": f.ticks_per_beat, "notes": notes}


def write(path, midi_type, division, tracks):
    """tracks: lists of (begin, end, key, velocity) in ticks."""
    f = mido.MidiFile(type=midi_type, ticks_per_beat=division)
    meta = mido.MidiTrack()
    meta.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    meta.append(mido.MetaMessage("time_signature", numerator=4, denominator=4, time=0))
    if midi_type == 0:
        tracks = [sum(tracks, [])]
    else:
        f.tracks.append(meta)
        meta = None
    for notes in tracks:
        events = []
        for begin, end, key, velocity in notes:
            events.append((begin, 1, mido.Message("note_on", note=key, velocity=velocity)))
            events.append((end, 0, mido.Message("note_off", note=key, velocity=0)))
        events.sort(key=lambda e: (e[0], e[1]))
        track = meta if meta is not None else mido.MidiTrack()
        meta = None
        now = 0
        for tick, _, msg in events:
            track.append(msg.copy(time=tick - now))
            now = tick
        f.tracks.append(track)
    f.save(path)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    files = {}
    # Format 0 at 480 ticks a quarter: a swung sixteenth feel over two bars, so notes
    # lie beyond the first bar.
    swing = [(i * 240 + (80 if i % 2 else 0), i * 240 + (80 if i % 2 else 0) + 100, 60 + i % 5, 70 + i)
             for i in range(32)]
    files["Swing Sixteenths.mid"] = (0, 480, [swing])
    # Format 1 at 96 ticks a quarter, the notes on two tracks after the tempo track.
    files["late-eighths.mid"] = (1, 96, [[(i * 48 + 10, i * 48 + 40, 48, 100) for i in range(0, 8, 2)],
                                         [(i * 48 + 6, i * 48 + 30, 50, 90) for i in range(1, 8, 2)]])
    # Format 1 at 960 ticks a quarter: three notes.
    files["three.mid"] = (1, 960, [[(0, 500, 40, 99), (960, 1400, 41, 98), (2400, 3000, 42, 97)]])
    # A file without notes.
    files["empty.mid"] = (1, 480, [[]])
    for name, (midi_type, division, tracks) in files.items():
        path = os.path.join(folder, name)
        write(path, midi_type, division, tracks)
        print(json.dumps({"file": name, **notes_of(path)}))
    # A text file with the extension of a MIDI file.
    with open(os.path.join(folder, "notes.mid"), "w") as text:
        text.write("This is not a MIDI file.\n")


if __name__ == "__main__":
    main()
