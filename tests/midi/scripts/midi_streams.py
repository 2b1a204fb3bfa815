#!/usr/bin/python3
"""MIDI byte streams made with mido, with real-time bytes (clock, active
sensing) inserted at random places, for the hardware port and the learn
table's controller state machine.

Output lines:
    sysex <TAB> stream hex <TAB> expected events of the JD-800 converter
    cc <TAB> stream hex <TAB> expected results "number:value:nrpn:mpe" of the
             controller events that go on (requireDataEntryLsb 1, MPE on)"""
import random

import mido

rng = random.Random(31)


def with_realtime(data):
    out = []
    for b in data:
        if rng.random() < 0.15:
            out.append(rng.choice([0xF8, 0xFE]))
        out.append(b)
    return out


def hexes(data):
    return " ".join("%02X" % b for b in data)


# SysEx of a JD-800 edit (address hi/lo, value bytes) between channel messages.
stream, expected, channel = [], [], 0
for i in range(12):
    ch = rng.randrange(16)
    if rng.random() < 0.5:
        stream += mido.Message("control_change", channel=ch, control=rng.randrange(120), value=rng.randrange(128)).bytes()
    else:
        stream += mido.Message("note_on", channel=ch, note=rng.randrange(128), velocity=rng.randrange(1, 128)).bytes()
    channel = ch
    hi, lo, v1, v2 = rng.randrange(2, 4), rng.randrange(128), rng.randrange(128), rng.randrange(128)
    stream += mido.Message("sysex", data=[0x41, 0x10, 0x3D, 0x12, 0x00, hi, lo, v1, v2]).bytes()
    n, v = hi * 128 + lo, v1 * 128 + v2
    expected += ["%d:99=%d" % (channel, n // 128), "%d:98=%d" % (channel, n % 128),
                 "%d:6=%d" % (channel, v // 128), "%d:38=%d" % (channel, v % 128)]
print("sysex\t%s\t%s" % (hexes(with_realtime(stream)), " ".join(expected)))

# NRPN and RPN sequences between plain controllers on one channel.
stream, expected = [], []
def cc(control, value):
    return mido.Message("control_change", channel=4, control=control, value=value).bytes()

for i in range(20):
    kind = rng.choice(["nrpn", "plain", "rpn"])
    if kind == "nrpn":
        number, value = rng.randrange(16384), rng.randrange(16384)
        if number // 128 in (98, 99, 6, 38) or number % 128 in (98, 99, 6, 38):
            number = 1000
        stream += cc(99, number // 128) + cc(98, number % 128) + cc(6, value // 128) + cc(38, value % 128)
        expected.append("%d:%d:1:0" % (number, value))
    elif kind == "rpn":
        members = rng.randrange(16)
        stream += cc(101, 0) + cc(100, 6) + cc(6, members)
        expected.append("6:%d:0:1" % members)
    else:
        control = rng.choice([1, 7, 10, 11, 64, 74])
        value = rng.randrange(128)
        stream += cc(control, value)
        expected.append("%d:%d:0:0" % (control, value))
print("cc\t%s\t%s" % (hexes(with_realtime(stream)), " ".join(expected)))
