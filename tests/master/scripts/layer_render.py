#!/usr/bin/python3
"""Songs for the renderer and measures of what it wrote, independent of the
product: songs written with python3-mido, WAV files read by the renderer
tests' own reader, spectra by numpy and scipy.

  layer_render.py song OUT.mid CHANNEL KEY START END [CHANNEL KEY START END ...]
                     writes one track at 120 bpm (480 ticks a quarter) whose
                     notes (velocity 100, channels 1-16, times in seconds) are
                     the quadruples, and prints the note-on times in seconds as
                     mido reads them
  layer_render.py partials WAV START LENGTH HZ COUNT
                     prints the levels in dB of the partials 1 to COUNT of the
                     note at HZ over LENGTH seconds from START (left channel,
                     a Blackman-Harris window)
"""
import json
import os
import sys

import mido
import numpy as np
from scipy.signal import get_window

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "plugin", "scripts"))
from song_fixture import read, save_track  # noqa: E402


def song(path, *notes):
    ticks_per_second = 960  # 480 a quarter at 120 bpm
    events = []
    for i in range(0, len(notes), 4):
        channel, key, start, end = int(notes[i]) - 1, int(notes[i + 1]), float(notes[i + 2]), float(notes[i + 3])
        events.append((round(start * ticks_per_second), 1,
                       mido.Message("note_on", channel=channel, note=key, velocity=100)))
        events.append((round(end * ticks_per_second), 0,
                       mido.Message("note_off", channel=channel, note=key, velocity=0)))
    track = mido.MidiTrack()
    track.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(120), time=0))
    now = 0
    for tick, _, msg in sorted(events, key=lambda e: (e[0], e[1])):
        track.append(msg.copy(time=tick - now))
        now = tick
    save_track(path, track)


def partials(path, start, length, hz, count):
    x, rate = read(path)
    first = int(round(float(start) * rate))
    seg = x[first:first + int(round(float(length) * rate))]
    w = get_window("blackmanharris", len(seg), fftbins=False)
    t = np.arange(len(seg)) / rate
    levels = []
    for h in range(1, int(count) + 1):
        z = np.sum(w * seg * np.exp(-2j * np.pi * float(hz) * h * t))
        levels.append(20.0 * np.log10(2.0 * abs(z) / np.sum(w) + 1e-12))
    print(json.dumps([round(v, 3) for v in levels]))


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    {"song": song, "partials": partials}[command](*args)
