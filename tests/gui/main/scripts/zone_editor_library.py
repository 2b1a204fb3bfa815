#!/usr/bin/env python3
"""A sound library for the zone editor: one instrument multisample "Zones" whose
zones each play their own sine (sox), so that a rendered audition tells which zone
and velocity layer sounded.

Usage: zone_editor_library.py ROOT NAME
  Writes ROOT/NAME with "Zones" over the sampled instrument "Zones Samples":
    zone 36-47, root 42:  one layer 1-127, 300 Hz
    zone 48-59, root 54:  layer 0-63 at 440 Hz, layer 64-127 at 550 Hz
    zone 60-127, root 66: one layer 1-127, two round robins of 660 Hz
  Each file is mono, 44.1 kHz, 16 bits, two seconds. `ROOT/NAME/zones.txt` lists
  "min max root minvel maxvel hz file" for each velocity layer, for the checks.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', '..',
                                'tools', 'fixtures'))
from sample_library import hexbits, write  # noqa: E402

SAMPLES = 'Zones Samples'
# (min, max, root, [(min velocity, max velocity, hz, round robins)])
ZONES = [
    (36, 47, 42, [(1, 127, 300, 1)]),
    (48, 59, 54, [(0, 63, 440, 1), (64, 127, 550, 1)]),
    (60, 127, 66, [(1, 127, 660, 2)]),
]


def sine(path, hz):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.check_call(['sox', '-D', '-n', '-c', '1', '-r', '44100', '-b', '16', '-t', 'wavpcm', path,
                           'synth', '2', 'sine', str(hz), 'gain', '-6'], stderr=subprocess.DEVNULL)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    lib = os.path.join(argv[1], argv[2])
    folder = os.path.join(lib, 'SampledInstruments', SAMPLES)
    write(os.path.join(folder, 'SampledInstrument.xml'),
          '<SampledInstrument  PitchedInstr="1"  Level="%s" >\n</SampledInstrument>\n' % hexbits(1.0))
    zones = ''
    listing = ''
    for lo, hi, root, layers in ZONES:
        stack = '<LayerHitStack  Level="%s" >\n' % hexbits(1.0)
        for vlo, vhi, hz, rounds in layers:
            rel = 'AudioFiles/z%d_%d.wav' % (root, hz)
            sine(os.path.join(folder, rel), hz)
            stack += '<HitVelocity  Level="%s"  Minimum="%d"  Maximum="%d" >\n' % (hexbits(1.0), vlo, vhi)
            for r in range(rounds):
                stack += ('<SampleWaveform  RoundRobinSequenceNum="%d"  BaseNote="%d"  AudioFilePath="%s"'
                          '  Level="%s"  A440="%s" />\n' % (r, root, rel, hexbits(1.0), hexbits(1.0)))
            stack += '</HitVelocity>\n'
            listing += '%d %d %d %d %d %d %s\n' % (lo, hi, root, vlo, vhi, hz, os.path.join(folder, rel))
        stack += '</LayerHitStack>\n'
        bundle = os.path.join(folder, 'Pitch %d' % root)
        write(os.path.join(bundle, 'HitBundle.xml'),
              '<HitBundle  BundleKind="%d"  Level="%s" />\n' % (root, hexbits(1.0)))
        write(os.path.join(bundle, 'DI.xml'), stack)
        zones += ('<MultisampleZone  MinPitch="%d"  MaxPitch="%d"  MinVelocity="0"  MaxVelocity="127"'
                  '  HitKind="%d"  Volume="%s"  Pitch="%s"  fixVel="-1" >\n'
                  '<SoundGroupWithNames  UnderKitSession="0"  LibraryName="."  SampledInstrumentName="%s" />\n'
                  '</MultisampleZone>\n' % (lo, hi, root, hexbits(1.0), hexbits(1.0), SAMPLES))
    write(os.path.join(lib, 'InstrumentMultisamples', 'Zones.zmap'),
          '<InstrumentMultisample  ATTRIB_VALUE_DATA="Category=Keys;" >\n%s</InstrumentMultisample>\n' % zones)
    with open(os.path.join(lib, 'zones.txt'), 'w') as f:
        f.write(listing)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
