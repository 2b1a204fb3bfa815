"""States for the stress host and checks of what it wrote, independent of the plug-in.

  host_stress.py sounding DEFAULT PATCH OUT   the multi DEFAULT with its first part taken
                                              by the patch file PATCH
  host_stress.py learns STATE OUT COUNT       binds host parameters 0 .. COUNT-1 through
                                              host-automation learns to the part gain, the
                                              master tuning and further values; prints the keys
  host_stress.py learn STATE OUT TAG KEY      binds host parameter 0 through a host-automation
                                              learn to the attribute KEY of the first element TAG
  host_stress.py pitches WAV FIRST SEGMENT    for each SEGMENT-frame piece of the left channel
                                              from frame FIRST: its RMS and its strongest frequency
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
  host_stress.py restored A B                 prints the count of the first part's values in A,
                                              how many differ in B that no reader is meant to
                                              restore (DERIVED below), and how many others
                                              differ (and the first few of those)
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
        bind(element, key, h)
        print(element.tag, key)
    write_xml(root, out)


def bind(element, key, h):
    element.set(key + "MidiLearnDevice0", "16")
    element.set(key + "MidiLearnIDnum0", str(h))
    element.set(key + "MidiLearnChannel0", "-1")


def learn(state, out, tag, key):
    root = read_xml(state)
    element = next((e for e in root.iter(tag) if key in e.attrib), None)
    if element is None:
        sys.exit("no %s with %s" % (tag, key))
    bind(element, key, 0)
    write_xml(root, out)


def pitches(path, first, segment):
    rate, data = wavfile.read(path)
    left = np.asarray(data[:, 0], dtype=np.float64)
    for s in range(first, len(left) - segment + 1, segment):
        piece = left[s:s + segment]
        spectrum = np.abs(np.fft.rfft(piece * np.hanning(segment)))
        k = int(np.argmax(spectrum[1:-1])) + 1
        # The peak between its neighbours (a parabola through the log magnitudes).
        a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-30)
        shift = 0.5 * (a - c) / (a - 2 * b + c) if a - 2 * b + c != 0 else 0.0
        print(float(np.sqrt(np.mean(piece ** 2))), (k + shift) * rate / segment)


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


# Stored floats that are not normalised 0 .. 1 values: (element, key) and
# the range of the unit they are kept in.
UNITS = {
    ("ARPFEELSEQ", "TEMPO"): (40.0, 240.0),  # the groove's beats per minute
}

# Switches whose "on" deals the part's scene anew at every read and write
# (the dice follows the Vorl and its animation), so that what a state holds
# would not be what the part plays: they take values of their own below the
# 0.01 that switches them on.
SCENE_DEALERS = {("SYNTHENG", "scnMA"), ("SYNTHENG", "vorlSt")}

# Stepped floats whose reader keeps only the step: a value of its own that
# is a step (n / 50 for steps below 50).
STEPPED = {("SYNTHENG", "scnMC")}

ENVELOPES = ("AENVPARAMS", "FENVPARAMS", "MODENVPARAMS", "MOD_ENV2_2")

# Stored values that no reader restores, with the reason. A state holds them
# for older readers or for listeners; the part recomputes them from what it
# does restore.
DERIVED = [
    (("SYNTHENG",), r"Custom_\d+",
     "a custom control shows the value of the parameter it is routed to; the stored one is only offered "
     "to the state's listener"),
    (("SYNTHENG",), r"CPSc_\d+", "a scene recall button is at rest after every read"),
    (("SYNTHENG",), r"pbcut", "written for older readers and never read"),
    (("MOD_MATRIX",), r"defV\d+", "a row's default follows its target and is never read"),
    (ENVELOPES, r"attk|hold|decy|sust|rels",
     "summaries of the envelope's breakpoint shape, which is what a read restores"),
    (ENVELOPES, r"chsTrg", "a trigger button, which a read does not press"),
    (("AENVPARAMS", "FENVPARAMS"), r"h", "the product holds a layer envelope's hold trim at 0 after every load"),
    (("OSC",), r"port", "the older glide key: the layer keeps its glide, which portV2 carries"),
]


def derived_reason(tag, key):
    for tags, pattern, reason in DERIVED:
        if tag in tags and re.fullmatch(pattern, key):
            return reason
    return None


def distinct(state, out):
    root = read_xml(state)
    n = 0
    for element, key in value_attributes(first_part(root)):
        value = element.attrib[key]
        n += 1
        if HEX.match(value):
            share = (n * 0.6180339887) % 1.0
            k = (element.tag, key)
            if k in UNITS:
                low, high = UNITS[k]
                element.set(key, as_hex(low + (high - low) * share))
            elif k in SCENE_DEALERS:
                element.set(key, as_hex(0.001 + 0.008 * share))
            elif k in STEPPED:
                element.set(key, as_hex((1 + int(share * 48)) / 50.0))
            else:
                # A value of its own inside 0 .. 1 for every float.
                element.set(key, as_hex(0.05 + 0.9 * share))
        # Whole numbers (choice steps, counts) keep what they hold: their
        # ranges differ, and the floats are the values a reader drops.
    write_xml(root, out)
    print(n)


def differences(a, b, tag=None):
    """The first part's values of A (of elements TAG only, when given) and
    those of them B does not hold alike, as (tag, key, i, value, other)."""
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
            differ.append((element.tag, key, i, element.attrib[key], other))
    return first, differ


def compare(a, b, tag=None):
    first, differ = differences(a, b, tag)
    print(len(first), len(differ))
    for d in differ[:20]:
        print("%s.%s[%d] %s %s" % d)


def restored(a, b):
    first, differ = differences(a, b)
    known = [d for d in differ if derived_reason(d[0], d[1]) is not None]
    other = [d for d in differ if derived_reason(d[0], d[1]) is None]
    print(len(first), len(known), len(other))
    for d in other[:20]:
        print("%s.%s[%d] %s %s" % d)
    reasons = {}
    for d in known:
        reason = derived_reason(d[0], d[1])
        reasons[reason] = reasons.get(reason, 0) + 1
    for reason, count in reasons.items():
        print("not restored: %d, %s" % (count, reason))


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
    elif command == "learn":
        learn(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
    elif command == "pitches":
        pitches(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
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
    elif command == "restored":
        restored(sys.argv[2], sys.argv[3])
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
