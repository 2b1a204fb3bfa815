#!/usr/bin/python3
"""Writes a one-track Standard MIDI file with mido: tempo 120, the given
meter, and one note per argument "note:beginTick:endTick".

usage: groove_sequence.py out.mid ticksPerQuarter N/D note:begin:end ..."""
import sys

import mido

path, tpq, meter = sys.argv[1], int(sys.argv[2]), sys.argv[3]
numerator, denominator = (int(x) for x in meter.split("/"))
notes = [tuple(int(x) for x in arg.split(":")) for arg in sys.argv[4:]]

events = []
for note, begin, end in notes:
    events.append((begin, 1, mido.Message("note_on", note=note, velocity=100)))
    events.append((end, 0, mido.Message("note_off", note=note, velocity=0)))
events.sort(key=lambda e: (e[0], e[1]))

track = mido.MidiTrack()
track.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(120), time=0))
track.append(mido.MetaMessage("time_signature", numerator=numerator, denominator=denominator, time=0))
now = 0
for tick, _, message in events:
    track.append(message.copy(time=tick - now))
    now = tick
midi = mido.MidiFile(ticks_per_beat=tpq)
midi.tracks.append(track)
midi.save(path)
