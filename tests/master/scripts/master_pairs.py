#!/usr/bin/python3
"""Outside input and measurement for the master's output pairs.

events DIR   writes DIR/events.mid (three event lists as three tracks) with
             mido, reads it back with mido and prints one line per message:
             "list N", "midi STATUS D1 D2" or "sysex B0 B1 ..." (hex bytes of
             the whole dump, F0 .. F7).
measure DIR  reads DIR/phaseN_pair_X.wav (N = 1..3, X = A..H) with numpy and
             `sox stat`, compares them with the levels the scene below gives,
             prints one line per pair and phase and "master gain P DB" lines;
             exits 1 on any difference.

The scene (set up by the test): part i plays a constant 0.1 (i + 1) at level
knob 0.75; only parts 2 and 4 are unmuted; part 2 plays on pair C and sends
to aux 2, part 4 on pair E. Learns: CC 20 -> master gain, CC 21 -> part 2's
send to aux 2, note 60 -> mute of part 4. After list 2 the test sets the send
to -0.5 by hand.
"""
import subprocess
import sys

import mido
import numpy
from scipy.io import wavfile


def knob_to_gain(knob):
    x = knob * 1.33333
    if x <= 1.0:
        return x * x
    c = (3.0 * x - 1.0) * 0.5 - 0.5
    return (c - 0.5) * 4.0 * c * c + 1.0


def controller_to_knob(value):
    return 0.5 if value in (63, 64) else value / 127.0


LISTS = [
    [mido.Message('control_change', channel=0, control=20, value=64),
     mido.Message('control_change', channel=0, control=21, value=64),
     mido.Message('note_on', channel=0, note=60, velocity=100),
     mido.Message('sysex', data=[0x00, 0x16, 0x17, 0x01, 0x00, 0x00, 0x11, 0x22])],
    [mido.Message('control_change', channel=3, control=20, value=127),
     mido.Message('note_off', channel=0, note=60, velocity=0)],
    [mido.Message('control_change', channel=9, control=21, value=0)],
]


def write_events(folder):
    midi = mido.MidiFile()
    for messages in LISTS:
        track = mido.MidiTrack()
        for m in messages:
            track.append(m)
        midi.tracks.append(track)
    path = folder + '/events.mid'
    midi.save(path)
    for n, track in enumerate(mido.MidiFile(path).tracks):
        print('list %d' % (n + 1))
        for m in track:
            if m.is_meta:
                continue
            data = m.bytes()
            if m.type == 'sysex':
                print('sysex ' + ' '.join('%02X' % b for b in data))
            else:
                while len(data) < 3:
                    data.append(0)
                print('midi %02X %02X %02X' % tuple(data[:3]))


def expected_levels():
    """Per phase: the expected constant level of every pair (both channels)."""
    part = knob_to_gain(0.75)
    dry2, dry4 = 0.3 * part, 0.5 * part
    gain1 = knob_to_gain(controller_to_knob(64))
    gain2 = knob_to_gain(controller_to_knob(127))
    send1 = controller_to_knob(64)
    phases = [
        {'A': send1 * dry2 * gain1, 'C': dry2, 'E': 0.0},   # note 60 mutes part 4
        {'A': -0.5 * dry2 * gain2, 'C': dry2, 'E': dry4},   # note off unmutes it
        {'A': 0.0, 'C': dry2, 'E': dry4},                   # send 0
    ]
    return phases, [gain1, gain2, gain2], dry2


def sox_stat(path):
    run = subprocess.run(['sox', path, '-n', 'stat'], capture_output=True, text=True)
    values = {}
    for line in run.stderr.splitlines():
        if ':' in line:
            key, _, value = line.partition(':')
            try:
                values[key.strip()] = float(value.split()[0])
            except (ValueError, IndexError):
                pass
    return values


def measure(folder):
    phases, gains, dry2 = expected_levels()
    failures = 0
    for p, expected in enumerate(phases, start=1):
        for pair in 'ABCDEFGH':
            path = '%s/phase%d_pair_%s.wav' % (folder, p, pair)
            rate, data = wavfile.read(path)
            want = expected.get(pair, 0.0)
            peak = float(numpy.max(numpy.abs(data))) if data.size else 0.0
            means = [float(numpy.mean(data[:, c])) for c in range(2)]
            stat = sox_stat(path)
            ok = (rate == 48000 and data.shape[1] == 2 and data.shape[0] > 0
                  and all(abs(m - want) < 1e-5 for m in means)
                  and abs(peak - abs(want)) < 1e-5
                  and abs(stat.get('RMS     amplitude', -1) - abs(want)) < 1e-4
                  and abs(stat.get('Mean    amplitude', -9) - want) < 1e-4)
            if want == 0.0:
                ok = ok and peak == 0.0 and stat.get('Maximum amplitude', -1) == 0.0
            print('phase %d pair %s %s want=%.6f mean=%.6f,%.6f peak=%.6f soxrms=%.6f' % (
                p, pair, 'ok' if ok else 'FAIL', want, means[0], means[1], peak,
                stat.get('RMS     amplitude', -1)))
            failures += 0 if ok else 1
        if p < 3:
            rate, data = wavfile.read('%s/phase%d_pair_A.wav' % (folder, p))
            level = abs(float(numpy.mean(data[:, 0])))
            send = 0.5
            measured = 20.0 * numpy.log10(level / (send * dry2))
            want = 20.0 * numpy.log10(gains[p - 1])
            ok = abs(measured - want) < 0.01
            print('master gain %d %.3f dB want %.3f dB %s' % (p, measured, want, 'ok' if ok else 'FAIL'))
            failures += 0 if ok else 1
    return failures


if __name__ == '__main__':
    if sys.argv[1] == 'events':
        write_events(sys.argv[2])
    else:
        sys.exit(1 if measure(sys.argv[2]) else 0)
