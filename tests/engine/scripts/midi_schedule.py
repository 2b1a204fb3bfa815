#!/usr/bin/python3
# Writes a small MIDI file with mido, reads it back with mido and prints every
# channel message as "sample status data1 data2", its time in samples at
# 44100 Hz (120 beats per minute, 480 ticks per beat).
import sys

import mido

path = sys.argv[1]
song = mido.MidiFile(ticks_per_beat=480)
track = mido.MidiTrack()
song.tracks.append(track)
track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
steps = [(0, 'note_on', 60, 100), (1, 'note_on', 64, 90), (37, 'control_change', 7, 80),
         (120, 'note_off', 60, 0), (1, 'note_off', 64, 0), (480, 'note_on', 67, 70),
         (5, 'pitchwheel', 0, 0), (240, 'note_off', 67, 0), (3, 'note_on', 72, 127),
         (960, 'note_off', 72, 0), (0, 'note_on', 48, 1)]
for delta, kind, a, b in steps:
    if kind == 'control_change':
        track.append(mido.Message(kind, control=a, value=b, time=delta))
    elif kind == 'pitchwheel':
        track.append(mido.Message(kind, pitch=1000, time=delta))
    else:
        track.append(mido.Message(kind, note=a, velocity=b, time=delta))
song.save(path)

seconds = 0.0
for message in mido.MidiFile(path):
    seconds += message.time
    if message.is_meta:
        continue
    data = message.bytes()
    while len(data) < 3:
        data.append(0)
    print(int(round(seconds * 44100)), data[0], data[1], data[2])
