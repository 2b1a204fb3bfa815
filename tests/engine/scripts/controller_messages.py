#!/usr/bin/python3
# Controller messages built by mido, with the value in 0..1 each should give
# a part's controller sources, and the wheel's glide worked out step by step.
#
# "M status data1 data2 value": the message's three bytes (mido's encoding)
# and its value: a control change's or pressure's 7-bit value / 127, a bend's
# signed pitch (-8192 .. 8191) mapped onto 0..1 with 0 at 0.5; messages of
# another channel have no entry and answer 1.
#
# "G start data2 values...": the wheel resting at start is moved by CC 1 with
# data2; the values are the wheel's output after that message and after each
# of the following 40 glide ticks. The glide in 32-bit floats: a move of
# |e - h| is covered in 30 equal steps of at least 1e-6, the first made by the
# message itself; a tick moves on while the wheel is 0.001 or more away, and
# never past the target.
import sys

import mido
import numpy as np

f32 = np.float32

def value_of(message):
    if message.channel != 0:
        return 1.0
    if message.type == 'control_change':
        return message.value / 127.0
    if message.type == 'aftertouch':
        return message.value / 127.0
    if message.type == 'pitchwheel':
        return 0.5 + message.pitch / 16384.0
    raise ValueError(message.type)

messages = []
for v in (0, 1, 63, 64, 100, 127):
    messages.append(mido.Message('control_change', control=1, value=v))
    messages.append(mido.Message('aftertouch', value=v))
for control in (2, 7, 11, 64, 69, 20):
    messages.append(mido.Message('control_change', control=control, value=90))
for pitch in (-8192, -8191, -4096, -1, 0, 1, 4095, 8000, 8191):
    messages.append(mido.Message('pitchwheel', pitch=pitch))
messages.append(mido.Message('control_change', channel=1, control=1, value=64))
messages.append(mido.Message('pitchwheel', channel=3, pitch=0))

for message in messages:
    status, data1 = message.bytes()[0], message.bytes()[1]
    data2 = message.bytes()[2] if len(message.bytes()) > 2 else 0
    print('M %d %d %d %.9g' % (status, data1, data2, value_of(message)))

def glide(start, data2, ticks=40):
    e = f32(data2) / f32(127)
    h = f32(start)
    size = max(f32(1e-6), f32(abs(e - h)) / f32(30))
    step = size if e >= h else -size
    current = h
    if e != h:
        current = h + step
        if (step > 0 and current > e) or (step < 0 and current < e):
            current = e
    out = [current]
    for _ in range(ticks):
        if abs(current - e) >= f32(0.001):
            current = f32(current + step)
            if (step > 0 and current >= e) or (step < 0 and current <= e):
                current = e
        out.append(current)
    return out

for start, data2 in ((0.0, 127), (0.0, 64), (1.0, 0), (0.5, 64), (0.25, 32), (0.9, 10), (0.2, 26)):
    print('G %.9g %d %s' % (start, data2, ' '.join('%.9g' % v for v in glide(start, data2))))
