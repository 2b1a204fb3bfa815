#!/usr/bin/python3
"""Fixtures and measurements for the voice tests.

  smplwav PATH HZ FRAMES ROOT LOOPSTART LOOPEND
        writes a 16-bit mono WAV (python's wave module) holding a sine of HZ,
        with a "smpl" chunk giving the root note and one forward loop
  fadegain OUT REF START LENGTH
        OUT and REF are raw float32 renders of the same note, REF without the
        release; from sample START the gain OUT/REF should follow the squared
        linear fade of LENGTH samples, block by block (128 frames: the gain
        ramps linearly within a block to ((LENGTH - p - n) / LENGTH)^2).
        Prints the largest deviation where |REF| > 0.05, the gain measured
        over the last 16 samples of the block in which the fade reaches its
        length, and the largest |OUT| after that block
  stereo RAW WAV
        converts interleaved float32 stereo to a 16-bit WAV (wave module)
"""
import struct
import sys
import wave

import numpy as np


def smplwav(path, hz, frames, root, loop_start, loop_end):
    t = np.arange(frames)
    x = 0.5 * np.sin(2 * np.pi * hz * t / 44100.0)
    pcm = np.round(x * 32767).astype('<i2').tobytes()
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(pcm)
    body = struct.pack('<9I', 0, 0, 22675, root, 0, 0, 0, 1, 0)
    body += struct.pack('<6I', 0, 0, loop_start, loop_end, 0, 0)
    chunk = b'smpl' + struct.pack('<I', len(body)) + body
    with open(path, 'rb') as f:
        data = bytearray(f.read())
    data += chunk
    data[4:8] = struct.pack('<I', len(data) - 8)
    with open(path, 'wb') as f:
        f.write(data)


def fadegain(out_path, ref_path, start, length):
    out = np.fromfile(out_path, dtype='<f4').astype(np.float64)
    ref = np.fromfile(ref_path, dtype='<f4').astype(np.float64)
    expected = np.ones(len(out))
    gain, p = 1.0, 0
    for b in range(start, len(out), 128):
        n = min(128, length - p) if p < length else 0
        if p < length:
            target = ((length - p - n) / length) ** 2
            step = (target - gain) / 128.0
            expected[b:b + 128] = gain + step * np.arange(1, 129)[:len(expected[b:b + 128])]
            gain = target
        else:
            expected[b:b + 128] = 0.0
        p += 128
    seg = slice(start, min(len(out), start + length))
    mask = np.abs(ref[seg]) > 0.05
    measured = out[seg][mask] / ref[seg][mask]
    deviation = np.max(np.abs(measured - expected[seg][mask])) if mask.any() else 1.0
    # The fade ends with the block in which it reaches its length.
    end = start + (length + 127) // 128 * 128
    tail = slice(end - 16, end)
    tmask = np.abs(ref[tail]) > 0.05
    tail_gain = np.median(np.abs(out[tail][tmask] / ref[tail][tmask])) if tmask.any() else 0.0
    after = np.max(np.abs(out[end:])) if len(out) > end else 0.0
    print(deviation, tail_gain, after)


def stereo(raw, path):
    x = np.fromfile(raw, dtype='<f4').astype(np.float64)
    pcm = np.round(np.clip(x, -1.0, 1.0) * 32767).astype('<i2').tobytes()
    with wave.open(path, 'wb') as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(pcm)


if __name__ == '__main__':
    cmd = sys.argv[1]
    if cmd == 'smplwav':
        smplwav(sys.argv[2], float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]),
                int(sys.argv[7]))
    elif cmd == 'fadegain':
        fadegain(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    elif cmd == 'stereo':
        stereo(sys.argv[2], sys.argv[3])
    else:
        sys.exit(2)
