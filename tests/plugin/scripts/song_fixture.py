"""Songs and measurements for the renderer's tests, independent of the renderer.

  song_fixture.py write OUT.mid        writes a two-track song (tempo and meter
                                       changes, running status) and prints the
                                       note-on times in seconds as mido reads them
  song_fixture.py onsets WAV [LEVEL]   prints the onset times (s) found in the WAV: where
                                       the signal passes LEVEL (0.01) after 20 ms below it
  song_fixture.py pitch WAV START END  prints the strongest frequency (Hz) between
                                       START and END seconds of the left channel
  song_fixture.py crowd OUT.mid         writes 1099 events at tick 0: 1098 alternating
                                       note-ons and note-offs of key 60, then a
                                       note-on of key 69 (A4), its note-off a beat later
  song_fixture.py region OUT.mid NOTES  writes a one-track song with mido (120 bpm, 4/4,
                                       notes on MIDI channels 1 and 2), reads it back
                                       with mido into NOTES (lines: start and length
                                       in quarters, key, velocity, channel 1-16) and
                                       prints the channel-1 note-on times in seconds
  song_fixture.py held OUT.mid         writes with mido two held notes at 120 bpm: A4 from
                                       0.1 s to 1.1 s, A5 from 1.5 s to 2.5 s, and prints
                                       their note-on times in seconds as mido reads them
  song_fixture.py scattered OUT.mid    writes with mido 16 short notes at irregular times
                                       (120 bpm) and prints their note-on times in seconds
                                       as mido reads them
  song_fixture.py chord OUT.mid PC     writes with mido a chord (A3, C4, E4) held from 0.1 s
                                       to 2.0 s at 120 bpm; with PC 1 the track also sends
                                       program change 0 at time 0 and again at 1 s
  song_fixture.py difference A B       prints how far WAV A lies from WAV B (dB of the
                                       difference's RMS relative to B's) and the largest
                                       step between neighbouring samples of A
  song_fixture.py info WAV             prints channels, sample width, rate, frames
  song_fixture.py peak WAV             prints the largest absolute sample (full scale 1)
"""
import json
import struct
import sys
import wave

import mido
import numpy as np


def var_len(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def chunk(events):
    body = b"".join(var_len(delta) + data for delta, data in events)
    return b"MTrk" + struct.pack(">I", len(body)) + body


def print_note_on_times(path, channel=None):
    """Prints the note-on times (s) of the file as mido reads them, of one channel (0-15) or all."""
    times, now = [], 0.0
    for msg in mido.MidiFile(path):
        now += msg.time
        if msg.type == "note_on" and msg.velocity > 0 and channel in (None, msg.channel):
            times.append(round(now, 6))
    print(json.dumps(times))


def save_track(path, track):
    """Saves one track as a type 0 file of 480 ticks a quarter and prints its note-on times."""
    midi = mido.MidiFile(type=0, ticks_per_beat=480)
    midi.tracks.append(track)
    midi.save(path)
    print_note_on_times(path)


def write(path):
    tpq = 480
    tempo = lambda bpm: b"\xff\x51\x03" + int(round(60e6 / bpm)).to_bytes(3, "big")
    conductor = [
        (0, tempo(120)),
        (0, b"\xff\x58\x04\x03\x02\x18\x08"),   # 3/4
        (1440, tempo(90)),                       # after one bar of 3/4
        (1440, tempo(150)),
        (0, b"\xff\x2f\x00"),
    ]
    # Notes in running status: one status byte, then data pairs only; note-offs
    # as note-ons of velocity 0. Each note lasts a quarter of its beat.
    notes = []
    keys = [69, 72, 76, 69, 81, 64, 69, 74]
    first = True
    for i, key in enumerate(keys):
        delta_on = 0 if i == 0 else 240
        on = (b"\x90" if first else b"") + bytes([key, 100])
        first = False
        notes.append((delta_on if i else 120, on))
        notes.append((120, bytes([key, 0])))
    notes.append((0, b"\xff\x2f\x00"))
    # A second note track in plain status bytes on another channel.
    second = [(2100, b"\x91\x57\x50"), (100, b"\x81\x57\x40"), (0, b"\xff\x2f\x00")]
    data = b"MThd" + struct.pack(">IHHH", 6, 1, 3, tpq) + chunk(conductor) + chunk(notes) + chunk(second)
    with open(path, "wb") as f:
        f.write(data)
    print_note_on_times(path)


def read(path):
    with wave.open(path, "rb") as w:
        channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        raw = w.readframes(frames)
    assert width == 3, width
    b = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
    v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
    v = np.where(v >= 1 << 23, v - (1 << 24), v)
    return v.reshape(-1, channels)[:, 0] / float(1 << 23), rate


def crowd(path):
    events = []
    for i in range(1098):
        events.append((0, bytes([0x90, 60, 100 if i % 2 == 0 else 0])))
    events.append((0, bytes([0x90, 69, 100])))
    events.append((480, bytes([0x80, 69, 0])))
    events.append((0, b"\xff\x2f\x00"))
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + chunk(events))


def region(path, notes_path):
    tpq = 480
    track = mido.MidiTrack()
    track.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(120), time=0))
    track.append(mido.MetaMessage("time_signature", numerator=4, denominator=4, time=0))
    # (start in ticks, length in ticks, key, channel 0-15); uneven gaps, so a
    # constant shift or a stretched clock cannot match
    song = [(480, 120, 60, 0), (960, 120, 64, 0), (1200, 120, 67, 0), (1680, 240, 72, 0),
            (1920, 120, 69, 1), (2160, 120, 62, 0), (2520, 120, 65, 0), (2880, 240, 71, 0)]
    events = []
    for start, length, key, channel in song:
        events.append((start, 1, mido.Message("note_on", note=key, velocity=100, channel=channel)))
        events.append((start + length, 0, mido.Message("note_off", note=key, velocity=0, channel=channel)))
    now = 0
    for tick, _, msg in sorted(events, key=lambda e: (e[0], e[1])):
        track.append(msg.copy(time=tick - now))
        now = tick
    midi = mido.MidiFile(type=0, ticks_per_beat=tpq)
    midi.tracks.append(track)
    midi.save(path)

    # The notes as mido reads the file back.
    back = mido.MidiFile(path)
    lines, held = [], {}
    for t in back.tracks:
        tick = 0
        for msg in t:
            tick += msg.time
            if msg.type == "set_tempo":
                assert msg.tempo == mido.bpm2tempo(120), msg.tempo
            if msg.type == "note_on" and msg.velocity > 0:
                held[(msg.channel, msg.note)] = (tick, msg.velocity)
            elif msg.type in ("note_on", "note_off") and (msg.channel, msg.note) in held:
                start, velocity = held.pop((msg.channel, msg.note))
                lines.append("%.6f %.6f %d %d %d" % (start / back.ticks_per_beat, (tick - start) / back.ticks_per_beat,
                                                     msg.note, velocity, msg.channel + 1))
    with open(notes_path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print_note_on_times(path, channel=0)


def held(path):
    track = mido.MidiTrack()
    track.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(120), time=0))
    # 960 ticks a second at 480 per quarter and 120 bpm
    track.append(mido.Message("note_on", note=69, velocity=100, time=96))
    track.append(mido.Message("note_off", note=69, velocity=0, time=960))
    track.append(mido.Message("note_on", note=81, velocity=100, time=384))
    track.append(mido.Message("note_off", note=81, velocity=0, time=960))
    save_track(path, track)


def scattered(path):
    track = mido.MidiTrack()
    track.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(120), time=0))
    # Gaps in ticks (960 a second) that share no common step with any block
    # size, each note 60 ms long, so every onset falls at its own place in
    # the host's blocks.
    gaps = [101, 433, 287, 619, 353, 241, 577, 307, 449, 263, 521, 389, 277, 601, 337, 463]
    keys = [57, 60, 64, 67, 69, 72, 62, 65, 59, 71, 64, 68, 61, 66, 70, 63]
    for gap, key in zip(gaps, keys):
        track.append(mido.Message("note_on", note=key, velocity=100, time=gap))
        track.append(mido.Message("note_off", note=key, velocity=0, time=58))
    save_track(path, track)


def chord(path, with_programs):
    track = mido.MidiTrack()
    track.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(120), time=0))
    programs = with_programs == "1"
    if programs:
        track.append(mido.Message("program_change", program=0, time=0))
    # 960 ticks a second.
    for i, key in enumerate((57, 60, 64)):
        track.append(mido.Message("note_on", note=key, velocity=100, time=96 if i == 0 else 0))
    if programs:
        track.append(mido.Message("program_change", program=0, time=864))
    track.append(mido.Message("note_off", note=57, velocity=0, time=960 if programs else 1824))
    track.append(mido.Message("note_off", note=60, velocity=0, time=0))
    track.append(mido.Message("note_off", note=64, velocity=0, time=0))
    save_track(path, track)


def difference(a_path, b_path):
    a, _ = read(a_path)
    b, _ = read(b_path)
    n = min(len(a), len(b))
    rel = np.sqrt(np.mean((a[:n] - b[:n]) ** 2)) / max(np.sqrt(np.mean(b[:n] ** 2)), 1e-30)
    print("%.2f %.5f" % (20 * np.log10(max(rel, 1e-30)), np.max(np.abs(np.diff(a)))))


def onsets(path, threshold="0.01"):
    x, rate = read(path)
    loud = np.abs(x) > float(threshold)
    quiet_run = int(0.02 * rate)
    found, silent = [], quiet_run
    for i, is_loud in enumerate(loud):
        if is_loud:
            if silent >= quiet_run:
                found.append(round(i / rate, 6))
            silent = 0
        else:
            silent += 1
    print(json.dumps(found))


def pitch(path, start, end):
    x, rate = read(path)
    seg = x[int(float(start) * rate):int(float(end) * rate)]
    seg = seg * np.hanning(len(seg))
    spectrum = np.abs(np.fft.rfft(seg, n=1 << 18))
    k = int(np.argmax(spectrum))
    a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-30)
    offset = 0.5 * (a - c) / (a - 2 * b + c)
    print("%.3f" % ((k + offset) * rate / (1 << 18)))


def info(path):
    with wave.open(path, "rb") as w:
        print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())


def peak(path):
    x, _ = read(path)
    print("%.5f" % np.max(np.abs(x)))


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    {"write": write, "region": region, "held": held, "scattered": scattered, "chord": chord, "difference": difference, "crowd": crowd, "onsets": onsets, "pitch": pitch, "info": info, "peak": peak}[command](*args)
