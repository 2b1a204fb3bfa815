#!/usr/bin/python3
"""Damaged host chunks and a hand-written multi for the multi text tests.

damage CHUNK OUTDIR SEED: CHUNK is a multi text without its zero byte. Writes
into OUTDIR the chunk cut at random points inside its root element, with a
broken closing tag, with a foreign root and with the root's closing tag
missing; prints one file name per line.

handwritten OUT: writes a multi of two root elements: the first with nine
part elements (part i sets its parameter 5 to (i + 1) / 16) and its name and
library on the root instead of a description element; the second sets part
0's parameter 5 to 0.75.
"""
import os
import random
import struct
import sys


def hexfloat(value):
    return '%08x' % struct.unpack('<I', struct.pack('<f', value))[0]


def damage(chunk_path, out_dir, seed):
    data = open(chunk_path, 'rb').read()
    close = b'</DadudOzuduv>'
    end = data.rindex(close) + len(close) - 1
    rng = random.Random(seed)
    cuts = sorted(rng.sample(range(1, end), 12)) + [end - 1, len(b'<DadudOzuduv')]
    names = []

    def emit(name, content):
        with open(os.path.join(out_dir, name), 'wb') as f:
            f.write(content)
        names.append(name)

    for cut in cuts:
        emit('cut_%d' % cut, data[:cut])
    first_mod_close = data.index(b'</MOD>')
    emit('broken_tag', data[:first_mod_close] + b'</MOX>' + data[first_mod_close + 6:])
    emit('foreign_root', data.replace(b'DadudOzuduv', b'VexoPart'))
    emit('unclosed_root', data[:data.rindex(close)])
    print('\n'.join(names))


def handwritten(out_path):
    lines = ['<DadudOzuduv vers="1.5.0e" name="Hand Made" library="Bench Library" '
             'ATTRIB_VALUE_DATA="Category=Pad;" >']
    for i in range(9):
        lines.append('<SynthSubEngine >')
        lines.append('<MOD g="0" p5="%s" />' % hexfloat((i + 1) / 16.0))
        lines.append('</SynthSubEngine>')
    lines.append('</DadudOzuduv>')
    lines.append('<DadudOzuduv vers="1.4.2" >')
    lines.append('<SynthSubEngine ><MOD g="0" p5="%s" /></SynthSubEngine>' % hexfloat(0.75))
    lines.append('</DadudOzuduv>')
    with open(out_path, 'w', encoding='latin-1') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    if sys.argv[1] == 'damage':
        damage(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    else:
        handwritten(sys.argv[2])
