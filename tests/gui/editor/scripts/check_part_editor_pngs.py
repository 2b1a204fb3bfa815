#!/usr/bin/env python3
"""Reads back the part editor's pictures drawn from the bitmap manifest, with zlib and
struct only: each file is a PNG of the manifest's size whose stacked pictures differ
as their kind says (off and on, n states, a lit segment per state).

Usage: check_part_editor_pngs.py RESOURCES_FOLDER MANIFEST
Exit status 0 when every picture passes; the failures are printed otherwise.
"""
import os
import struct
import sys
import zlib

SECTION = "# The part editor:"


def manifest_rows(path):
    """(id, width, height, pictures, kind, extra) of the part editor's section."""
    rows, inside = [], False
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith(SECTION):
                inside = True
                continue
            if not inside:
                continue
            if not line.strip():
                if rows:
                    break
                continue
            if line.startswith("#"):
                continue
            fields = line.split()
            extra = fields[5] if len(fields) > 5 else ""
            rows.append((int(fields[0]), int(fields[1]), int(fields[2]), int(fields[3]), fields[4], extra))
    return rows


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path, max_rows=None):
    """(width, height, rows of RGBA tuples); with max_rows, only the rows above it."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ValueError("bad CRC in " + kind.decode())
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError("unexpected format %r" % (header,))
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height if max_rows is None else min(height, max_rows)):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + paeth(a, b, c)) & 0xFF
        previous = line
        pixels = [tuple(line[x * channels:(x + 1) * channels]) + ((255,) if channels == 3 else ())
                  for x in range(width)]
        rows.append(pixels)
    return width, height, rows


def picture(rows, index, pictures, x0=0, x1=None):
    h = len(rows) // pictures
    return [tuple(r[x0:x1]) for r in rows[index * h:(index + 1) * h]]


def check(row, folder):
    ident, width, height, pictures, kind, extra = row
    path = os.path.join(folder, "bmp%05d.png" % ident)
    if not os.path.exists(path):
        return "%d: no file" % ident
    w, h, rows = read_png(path)
    if (w, h) != (width, height):
        return "%d: %dx%d, the manifest says %dx%d" % (ident, w, h, width, height)
    if not any(p[3] for r in rows for p in r):
        return "%d: nothing drawn" % ident
    if kind in ("onoff", "kick", "nstate") and pictures > 1:
        shown = [picture(rows, i, pictures) for i in range(pictures)]
        if len({str(s) for s in shown}) != pictures:
            return "%d: two of its %d pictures are the same" % (ident, pictures)
    if kind == "segments":
        widths = []
        for part in extra.split(","):
            size, _, count = part.partition("*")
            widths += [int(size)] * int(count or 1)
        if sum(widths) != width or len(widths) != pictures:
            return "%d: segments %s do not fill %d in %d states" % (ident, extra, width, pictures)
        left = 0
        for i, seg in enumerate(widths):
            # The segment of state i is lit only in picture i.
            lit = picture(rows, i, pictures, left, left + seg)
            for j in range(pictures):
                if j != i and picture(rows, j, pictures, left, left + seg) == lit:
                    return "%d: segment %d looks the same in pictures %d and %d" % (ident, i, i, j)
            left += seg
    return None


def main(argv):
    folder, manifest = argv[1], argv[2]
    rows = manifest_rows(manifest)
    if not rows:
        print("no part editor section in", manifest)
        return 1
    failures = [f for f in (check(r, folder) for r in rows) if f]
    for f in failures:
        print(f)
    print("checked %d pictures, %d failed" % (len(rows), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
