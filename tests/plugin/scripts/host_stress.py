"""States for the stress host and checks of what it wrote, independent of the plug-in.

  host_stress.py sounding DEFAULT PATCH OUT   the multi DEFAULT with its first part taken
                                              by the patch file PATCH
  host_stress.py learns STATE OUT COUNT       binds host parameters 0 .. COUNT-1 through
                                              host-automation learns to the part gain, the
                                              master tuning and further values; prints the keys
  host_stress.py audio WAV                    prints the count of samples that are no number
                                              and the largest absolute sample
  host_stress.py difference WAV WAV           prints the largest difference between two renders
  host_stress.py finite STATE                 prints the count of stored floats (8 hex digits)
                                              and how many of them are no number
  host_stress.py distinct STATE OUT           every value of the first part a value of its own;
                                              prints how many
  host_stress.py compare A B [TAG]            prints the count of the first part's values in A
                                              (of elements TAG only, when given) and how many
                                              differ in B (and the first few)
  host_stress.py notes WAV SEGMENT REF        for each SEGMENT-frame piece of the left channel:
                                              its first sounding frame and the first frame where
                                              it parts from piece REF (the same note held longer)
  host_stress.py filled DEFAULT PATCH OUT     the multi DEFAULT with every part taken by PATCH
  host_stress.py fundamentals WAV FROM TO FIRST COUNT
                                              the level (dB, Hann window over seconds FROM..TO of
                                              the left channel) at the fundamental of each of the
                                              COUNT keys from FIRST up, one per line
"""
import math
import re
import struct
import sys
import xml.etree.ElementTree as ET

import numpy as np
import scipy.io.wavfile as wavfile

HEX = re.compile(r"^[0-9a-fA-F]{8}$")
INT = re.compile(r"^-?[0-9]+$")


def read_xml(path):
    with open(path, "rb") as f:
        text = f.read().split(b"\0")[0].decode("latin-1")
    # The plug-in writes no declaration; patch files have one and a document type.
    text = re.sub(r"<\?xml[^>]*\?>", "", text)
    text = re.sub(r"<!DOCTYPE[^>]*>", "", text)
    return ET.fromstring(text)


def write_xml(root, path):
    text = ET.tostring(root, encoding="unicode")
    with open(path, "wb") as f:
        f.write(('<?xml version="1.0" encoding="ISO-8859-1"?>\n' + text + "\n").encode("latin-1"))


def as_float(bits):
    return struct.unpack(">f", bytes.fromhex(bits))[0]


def as_hex(value):
    return struct.pack(">f", value).hex()


def first_part(root):
    part = root.find("SynthSubEngine")
    if part is None:
        sys.exit("no part in the state")
    return part


def take_patch(part, source):
    part.attrib.clear()
    part.attrib.update(source.attrib)
    for child in list(part):
        part.remove(child)
    for child in source:
        part.append(child)


def sounding(default, patch, out):
    root = read_xml(default)
    take_patch(first_part(root), read_xml(patch))
    write_xml(root, out)


def filled(default, patch, out):
    root = read_xml(default)
    parts = root.findall("SynthSubEngine")
    if not parts:
        sys.exit("no part in the state")
    for part in parts:
        take_patch(part, read_xml(patch))
    write_xml(root, out)
    print(len(parts))


def fundamentals(path, start, end, first, count):
    rate, data = wavfile.read(path)
    left = np.asarray(data[:, 0] if data.ndim > 1 else data, dtype=np.float64)
    piece = left[int(start * rate):int(end * rate)]
    spectrum = np.abs(np.fft.rfft(piece * np.hanning(len(piece))))
    step = rate / len(piece)
    for key in range(first, first + count):
        hz = 440.0 * 2.0 ** ((key - 69) / 12.0)
        at = int(round(hz / step))
        peak = float(np.max(spectrum[max(at - 1, 0):at + 2]))
        print("%.2f" % (20.0 * math.log10(peak + 1e-12)))


def value_attributes(element):
    """(element, key) of every stored value under element, in document order."""
    found = []
    for e in element.iter():
        for key, value in e.attrib.items():
            if "Midi" in key:
                continue
            if HEX.match(value) or INT.match(value):
                found.append((e, key))
    return found


def learns(state, out, count):
    root = read_xml(state)
    master = root.find(".//MasterEngineBaseParamBlock")
    part = first_part(root)
    engine = part.find(".//SYNTHENG")
    targets = [(engine, "gain"), (master, "tunV"), (master, "gain"), (master, "pLevel0"), (master, "pPan0")]
    # Further plain values of the first part's sound: oscillators, filters,
    # envelopes, distortion and the layers' voice blocks.
    for tag in ("OSC", "FILTER", "AENVPARAMS", "DIST", "WAVESHAPER", "VOICE", "FENVPARAMS"):
        for element in part.iter(tag):
            for key, value in element.attrib.items():
                if len(targets) < count and HEX.match(value) and (element, key) not in targets:
                    targets.append((element, key))
    for h, (element, key) in enumerate(targets[:count]):
        element.set(key + "MidiLearnDevice0", "16")
        element.set(key + "MidiLearnIDnum0", str(h))
        element.set(key + "MidiLearnChannel0", "-1")
        print(element.tag, key)
    write_xml(root, out)


def audio(path):
    _, data = wavfile.read(path)
    data = np.asarray(data, dtype=np.float64)
    bad = int(np.count_nonzero(~np.isfinite(data)))
    finite = data[np.isfinite(data)]
    print(bad, float(np.max(np.abs(finite))) if finite.size else 0.0)


def difference(a, b):
    _, x = wavfile.read(a)
    _, y = wavfile.read(b)
    if x.shape != y.shape:
        print("shape", x.shape, y.shape)
        return
    print(float(np.max(np.abs(np.asarray(x, np.float64) - np.asarray(y, np.float64)))))


def finite(path):
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    values = re.findall(r'="([0-9a-fA-F]{8})"', text)
    print(len(values), sum(1 for v in values if not math.isfinite(as_float(v))))


def distinct(state, out):
    root = read_xml(state)
    n = 0
    for element, key in value_attributes(first_part(root)):
        value = element.attrib[key]
        n += 1
        if HEX.match(value):
            # A value of its own inside 0 .. 1 for every float.
            element.set(key, as_hex(0.05 + 0.9 * ((n * 0.6180339887) % 1.0)))
        # Whole numbers (choice steps, counts) keep what they hold: their
        # ranges differ, and the floats are the values a reader drops.
    write_xml(root, out)
    print(n)


def compare(a, b, tag=None):
    first = [(e, k) for e, k in value_attributes(first_part(read_xml(a))) if tag is None or e.tag == tag]
    second = {}
    for element, key in value_attributes(first_part(read_xml(b))):
        second.setdefault((element.tag, key), []).append(element.attrib[key])
    seen = {}
    differ = []
    for element, key in first:
        k = (element.tag, key)
        i = seen.get(k, 0)
        seen[k] = i + 1
        values = second.get(k, [])
        other = values[i] if i < len(values) else None
        if other is None or other.lower() != element.attrib[key].lower():
            differ.append("%s.%s[%d] %s %s" % (element.tag, key, i, element.attrib[key], other))
    print(len(first), len(differ))
    for line in differ[:20]:
        print(line)


def notes(path, segment, reference):
    """Per piece: its first sounding frame, and the first frame where it
    parts from piece `reference` (the same note held on), or -1."""
    _, data = wavfile.read(path)
    left = np.asarray(data[:, 0], dtype=np.float64)
    pieces = [left[s:s + segment] for s in range(0, len(left) - segment + 1, segment)]
    held = pieces[reference]
    for piece in pieces:
        loud = np.nonzero(np.abs(piece) > 1e-6)[0]
        onset = int(loud[0]) if loud.size else -1
        apart = np.nonzero(np.abs(piece - held) > 1e-5)[0]
        print(onset, int(apart[0]) if apart.size else -1)


def main():
    command = sys.argv[1]
    if command == "sounding":
        sounding(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "learns":
        learns(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif command == "audio":
        audio(sys.argv[2])
    elif command == "difference":
        difference(sys.argv[2], sys.argv[3])
    elif command == "finite":
        finite(sys.argv[2])
    elif command == "distinct":
        distinct(sys.argv[2], sys.argv[3])
    elif command == "compare":
        compare(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None)
    elif command == "notes":
        notes(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif command == "filled":
        filled(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "fundamentals":
        fundamentals(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
