#!/usr/bin/python3
"""Prints what python3-mido reads in a Standard MIDI File, one item a line:

    division <ticks per quarter>
    tracks <count>
    tempo <track> <tick> <beats per minute, 6 decimals>
    timesig <track> <tick> <numerator> <denominator> <clocks per click> <32nds per quarter>
    on|off <track> <tick> <channel> <key> <velocity>

Ticks are absolute within each track. A note-on of velocity 0 counts as "off".
With --names FILE it instead writes the label texts the drag view tests name files
after, one a line in UTF-8.
"""
import sys

import mido


def names(path):
    texts = [
        "a/b",
        "..",
        "../../escape",
        ".hidden",
        "/",
        "Läufer ♪ 16tel",
        "x" * 150 + "é" * 60,
    ]
    with open(path, "w", encoding="utf-8") as out:
        for t in texts:
            out.write(t + "\n")


def events(path):
    mid = mido.MidiFile(path)
    print("division", mid.ticks_per_beat)
    print("tracks", len(mid.tracks))
    for index, track in enumerate(mid.tracks):
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.type == "set_tempo":
                print("tempo", index, tick, "%.6f" % mido.tempo2bpm(msg.tempo))
            elif msg.type == "time_signature":
                print("timesig", index, tick, msg.numerator, msg.denominator,
                      msg.clocks_per_click, msg.notated_32nd_notes_per_beat)
            elif msg.type == "note_on" and msg.velocity > 0:
                print("on", index, tick, msg.channel, msg.note, msg.velocity)
            elif msg.type in ("note_on", "note_off"):
                print("off", index, tick, msg.channel, msg.note, 0)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--names":
        names(sys.argv[2])
    else:
        events(sys.argv[1])
