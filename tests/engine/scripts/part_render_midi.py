#!/usr/bin/python3
# The outside check of a part's rendering.
#
#   part_render_midi.py write <file.mid>
#       writes a Standard MIDI file with mido: 120 beats per minute, 480
#       ticks per beat, notes, a full bend up, the sustain pedal (CC 64)
#       and expression (CC 11).
#   part_render_midi.py check <file.mid> <plain.wav> <round.wav> <pan>
#       reads the file again with mido and the two renderings (float WAV,
#       44100 Hz, stereo) and prints one "name value" line per measurement;
#       the test compares them with its limits.
import sys

import mido
import numpy as np

RATE = 44100

# (delta ticks, kind, a, b); 480 ticks = 0.5 s.
STEPS = [
    (0, 'note_on', 57, 100), (480, 'note_off', 57, 0),
    (0, 'note_on', 64, 100), (480, 'note_off', 64, 0),
    (0, 'note_on', 69, 100), (480, 'note_off', 69, 0),
    (0, 'note_on', 60, 100), (480, 'pitchwheel', 8191, 0),
    (480, 'note_off', 60, 0), (0, 'pitchwheel', 0, 0),
    (0, 'control_change', 11, 64), (0, 'note_on', 67, 100), (480, 'note_off', 67, 0),
    (0, 'control_change', 64, 127), (0, 'note_on', 72, 100), (192, 'note_off', 72, 0),
    (384, 'control_change', 64, 0), (480, 'control_change', 11, 127),
]


def write(path):
    song = mido.MidiFile(ticks_per_beat=480)
    track = mido.MidiTrack()
    song.tracks.append(track)
    track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    for delta, kind, a, b in STEPS:
        if kind == 'control_change':
            track.append(mido.Message(kind, control=a, value=b, time=delta))
        elif kind == 'pitchwheel':
            track.append(mido.Message(kind, pitch=a, time=delta))
        else:
            track.append(mido.Message(kind, note=a, velocity=b, time=delta))
    song.save(path)


def read_wav(path):
    # 32-bit float stereo after a 44-byte header (the layout the renderer wrote;
    # checked, not assumed).
    data = open(path, 'rb').read()
    assert data[:4] == b'RIFF' and data[8:12] == b'WAVE'
    fmt = data.find(b'fmt ')
    channels = int.from_bytes(data[fmt + 10:fmt + 12], 'little')
    rate = int.from_bytes(data[fmt + 12:fmt + 16], 'little')
    bits = int.from_bytes(data[fmt + 22:fmt + 24], 'little')
    assert channels == 2 and rate == RATE and bits == 32
    at = data.find(b'data')
    size = int.from_bytes(data[at + 4:at + 8], 'little')
    samples = np.frombuffer(data[at + 8:at + 8 + size], dtype='<f4')
    return samples.reshape(-1, 2).astype(np.float64)


def frequency(signal):
    # Peak of a Hann-windowed, zero-padded spectrum, refined by a parabola
    # through the log magnitudes.
    n = len(signal)
    spectrum = np.abs(np.fft.rfft(signal * np.hanning(n), 16 * n))
    k = int(np.argmax(spectrum))
    a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-30)
    offset = 0.5 * (a - c) / (a - 2 * b + c)
    return (k + offset) * RATE / (16 * n)


def amplitude(signal):
    return float(np.sqrt(2.0) * np.sqrt(np.mean(signal ** 2)))


def check(mid, plain_path, round_path, pan):
    # Note spans in seconds from the file itself.
    t = 0.0
    on = {}
    spans = []
    bend = 0
    for message in mido.MidiFile(mid):
        t += message.time
        if message.type == 'pitchwheel':
            bend = message.pitch
            spans.append(('bend', t, bend))
        elif message.type == 'note_on' and message.velocity > 0:
            on[message.note] = t
        elif message.type in ('note_off', 'note_on'):
            spans.append(('note', on.pop(message.note), t, message.note))
    plain = read_wav(plain_path)
    mono = plain[:, 0] + plain[:, 1]
    bend_at = [s[1] for s in spans if s[0] == 'bend' and s[2] > 0][0]
    for s in spans:
        if s[0] != 'note':
            continue
        _, start, end, note = s
        # note 57 is the reference 440 Hz; equal temperament
        stop = min(end, bend_at) if start < bend_at < end else end
        a = int((start + 0.05) * RATE)
        b = int((stop - 0.05) * RATE)
        expected = 440.0 * 2.0 ** ((note - 57) / 12.0)
        print('pitch_error_%d %.6f' % (note, abs(frequency(mono[a:b]) / expected - 1.0)))
        print('level_%d %.6f' % (note, amplitude(plain[a:b, 0]) + amplitude(plain[a:b, 1])))
        if start < bend_at < end:
            a = int((bend_at + 0.05) * RATE)
            b = int((end - 0.05) * RATE)
            bent = 440.0 * 2.0 ** ((note + 2 - 57) / 12.0)
            print('bend_error %.6f' % abs(frequency(mono[a:b]) / bent - 1.0))
            print('bend_semitones %.6f' % (12.0 * np.log2(frequency(mono[a:b]) / frequency(mono[int((start + 0.05) * RATE):int((bend_at - 0.05) * RATE)]))))
    # Pan: the pan law of a centred source at position p.
    left = amplitude(plain[int(0.05 * RATE):int(0.45 * RATE), 0])
    right = amplitude(plain[int(0.05 * RATE):int(0.45 * RATE), 1])
    p = pan
    c, x = min(1.0, 2.0 - 2.0 * p), min(1.0, 2.0 * p)
    print('pan_ratio %.6f' % (left / right))
    print('pan_ratio_expected %.6f' % ((c + 1.0 - x) / x))
    # The pedal note: released at its note-off tick but held by the pedal
    # until the pedal goes up.
    pedal_note = [s for s in spans if s[0] == 'note' and s[3] == 72][0]
    pedal_up = pedal_note[2] + 384 / 480 * 0.5
    held = plain[int((pedal_note[2] + 0.05) * RATE):int((pedal_up - 0.05) * RATE), 0]
    after = plain[int((pedal_up + 0.05) * RATE):int((pedal_up + 0.3) * RATE), 0]
    print('held_level %.6f' % amplitude(held))
    print('after_level %.6f' % amplitude(after))
    # Alignment: the round trip through the aux bus against the plain signal.
    trip = read_wav(round_path)[:, 0]
    reference = plain[:, 0]
    n = min(len(trip), len(reference))
    window = slice(RATE // 2, RATE // 2 + 8192)
    lags = range(-128, 129)
    scores = [np.dot(trip[window.start + lag:window.stop + lag], reference[window]) for lag in lags]
    best = list(lags)[int(np.argmax(scores))]
    print('lag %d' % best)
    # The same signal twice, late by the lag, up to the first change of the
    # part's gain (whose ramps follow the host buffers, which differ).
    first_change = [s[1] for s in spans if s[0] == 'note' and s[3] == 67][0]
    end = int(first_change * RATE)
    shifted = trip[best:end] - 2.0 * reference[:end - best]
    print('residual %.8f' % float(np.max(np.abs(shifted))))


if __name__ == '__main__':
    if sys.argv[1] == 'write':
        write(sys.argv[2])
    else:
        check(sys.argv[2], sys.argv[3], sys.argv[4], float(sys.argv[5]))
