#!/usr/bin/python3
"""Compares three PNG renderings of a browser: the full layout, the compact layout
and the full layout after leaving compact mode. Prints "layouts differ" when the
first two differ in their pixels and "restored equal" when the first and the last are
identical. Reads the files with the standard library's zlib (8-bit RGB/RGBA only)."""
import struct
import sys
import zlib


def pixels(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("not a PNG: " + path)
    pos = 8
    width = height = None
    chunks = []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise SystemExit("unsupported PNG kind")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            chunks.append(body)
        pos += 12 + length
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    i = 0
    for _ in range(height):
        kind = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, rows


full, compact, restored = (pixels(p) for p in sys.argv[1:4])
if full[:2] != compact[:2]:
    print("layouts differ (size)")
else:
    changed = sum(1 for a, b in zip(full[2], compact[2]) if a != b)
    print("layouts differ" if changed else "layouts equal", changed, "rows")
if full == restored:
    print("restored equal")
else:
    channels = len(full[2][0]) // full[0] if full[0] else 1
    box = None
    for y, (a, b) in enumerate(zip(full[2], restored[2])):
        for x in range(0, min(len(a), len(b)), channels):
            if a[x:x + channels] != b[x:x + channels]:
                px = x // channels
                box = [px, y, px, y] if box is None else [min(box[0], px), min(box[1], y), max(box[2], px),
                                                          max(box[3], y)]
    print("restored differs", box)
