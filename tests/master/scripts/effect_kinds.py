#!/usr/bin/python3
"""Measures the product's effect types by their kind, against the empty slot.

usage: effect_kinds.py DIR RATE HOLD
       effect_kinds.py racks DIR RATE HOLD
       effect_kinds.py latency DIR
       effect_kinds.py impulse WAV   (a stereo 16-bit impulse at 44.1 kHz:
                                      a spike, then 0.5 s of decaying noise)

DIR holds float32 stereo interleaved renders of one A3 held for HOLD frames
and then released: dry_TONE_VEL.f32 (the empty slot), type_T_127.f32,
type_T_40.f32 (dynamics and gate), type_T_restored.f32 (the same master state
restored from the host chunk into another master), and manifest.txt with one
"TYPE KIND TONE SOFT-VELOCITY [HOLD]" line per type (HOLD: that type's
renders held for fewer frames than the dry ones; its release follows the
dry note's by as many frames sooner). Prints one line per type with its figures and
exits 1 when any type misses its kind's mark:

  every type   held note within 30 dB of dry; restored within 0.5 dB of it
  dynamics     the gap between velocity 127 and the soft one shrinks >= 3 dB
  gate         the soft note >= 20 dB down against dry, 127 within 1 dB
  flateq       harmonics 1..20 within 0.5 dB of dry
  filter       a harmonic of the first 20 moves >= 6 dB against the fundamental
  distortion   energy off the fundamental >= -40 dB of it, and 6 dB above
               the dry tone's
  modulation   within 1 s the level swings >= 6 dB in a channel, or the pitch
               moves >= 0.2 %
  delay        100-600 ms after the dry sound ends >= -40 dB of the note
  reverb       as delay, and the last 100 ms of that >= 6 dB below its first
"""
import sys

import numpy

F0 = 220.0


def load(path):
    return numpy.fromfile(path, dtype=numpy.float32).astype(numpy.float64).reshape(-1, 2)


def rms(x):
    return float(numpy.sqrt(numpy.mean(x * x))) + 1e-20


def db(a, b):
    return 20.0 * numpy.log10(a / b)


def spectrum(x, rate):
    w = numpy.hanning(len(x))
    s = numpy.abs(numpy.fft.rfft(x * w))
    f = numpy.fft.rfftfreq(len(x), 1.0 / rate)
    return f, s


def harmonics(x, rate, count=20):
    f, s = spectrum(x, rate)
    out = []
    for k in range(1, count + 1):
        band = (f > k * F0 * 0.98) & (f < k * F0 * 1.02)
        out.append(float(s[band].max()) + 1e-20)
    return numpy.array(out)


def off_fundamental(x, rate):
    f, s = spectrum(x, rate)
    p = s * s
    fund = (f > F0 * 0.97) & (f < F0 * 1.03)
    rest = (f > 30.0) & ~fund
    return 10.0 * numpy.log10((p[rest].sum() + 1e-30) / (p[fund].sum() + 1e-30))


def swing(x, rate):
    n = int(0.02 * rate)
    hop = n // 2
    levels = [rms(x[i:i + n]) for i in range(0, len(x) - n, hop)]
    return db(max(levels), min(levels))


def pitch_move(x, rate):
    rising = numpy.where((x[:-1] < 0.0) & (x[1:] >= 0.0))[0]
    if len(rising) < 20:
        return 0.0
    t = rising + (-x[rising]) / (x[rising + 1] - x[rising])
    periods = numpy.diff(t)
    # Over 50 ms at a time, so that one odd crossing does not count.
    per = max(1, int(0.05 * rate / (rate / F0)))
    freqs = [rate / numpy.mean(periods[i:i + per]) for i in range(0, len(periods) - per, per)]
    if not freqs:
        return 0.0
    return (max(freqs) - min(freqs)) / numpy.mean(freqs) * 100.0


def write_impulse(path):
    import wave
    rate = 44100
    t = numpy.arange(int(0.5 * rate))
    noise = numpy.random.RandomState(1).randn(len(t), 2) * numpy.exp(-t / (0.12 * rate))[:, None] * 0.3
    noise[0] = [0.9, 0.9]
    with wave.open(path, 'wb') as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes((numpy.clip(noise, -1.0, 1.0) * 32767.0).astype('<i2').tobytes())


def racks(folder, rate, hold):
    """A 20 ms burst through each rack (dry.f32 is the empty slot), by the
    manifest's "NAME CHECK [MS]" lines: tail (100-600 ms after the dry burst
    has died away >= -40 dB of the burst), echo (the burst comes back MS,
    by default 500, +- 1 ms after it), sametail (a tail within 1 dB of that of
    the render MS names), silent (nothing at all) and dry (no more after the burst than
    the dry render has)."""
    dry = load(folder + '/dry.f32')
    burst = rms(dry[:hold, 0])
    n = int(0.005 * rate)
    end = len(dry)
    for i in range(hold, len(dry) - n, n):
        if rms(dry[i:i + n]) < burst * 1e-3:
            end = i + n
            break
    print('racks: dry burst ends %.1f ms after its release' % ((end - hold) * 1000.0 / rate))
    reference = dry[:end, 0]
    failures = 0
    for line in open(folder + '/manifest.txt'):
        fields = line.split()
        name, check = fields[0], fields[1]
        expected = float(fields[2]) if len(fields) > 2 and check == 'echo' else 500.0
        x = load('%s/%s.f32' % (folder, name))
        after = x[end + int(0.1 * rate):end + int(0.6 * rate)]
        tail = db(rms(after), burst)
        if check == 'tail':
            ok = tail >= -40.0
            figure = 'tail %.1f dB' % tail
        elif check == 'echo':
            c = numpy.correlate(x[:, 0] + x[:, 1], reference, mode='valid')
            direct = int(numpy.argmax(numpy.abs(c[:int(0.1 * rate)])))
            lo = int((expected - 200.0) * rate / 1000.0)
            hi = min(len(c), int((expected + 200.0) * rate / 1000.0))
            echo = lo + int(numpy.argmax(numpy.abs(c[lo:hi])))
            ms = (echo - direct) * 1000.0 / rate
            ok = abs(ms - expected) <= 1.0 and tail >= -40.0
            figure = 'echo after %.2f ms, tail %.1f dB' % (ms, tail)
        elif check == 'sametail':
            other = load('%s/%s.f32' % (folder, fields[2]))
            theirs = db(rms(other[end + int(0.1 * rate):end + int(0.6 * rate)]), burst)
            ok = abs(tail - theirs) <= 1.0 and tail >= -40.0
            figure = 'tail %.1f dB (%s %.1f dB)' % (tail, fields[2], theirs)
        elif check == 'silent':
            level = float(numpy.abs(x).max())
            ok = level < 1e-6
            figure = 'peak %.2g' % level
        else:
            dry_tail = db(rms(dry[end + int(0.1 * rate):end + int(0.6 * rate)]), burst)
            ok = tail <= dry_tail + 1.0
            figure = 'tail %.1f dB (dry %.1f dB)' % (tail, dry_tail)
        print('%s %-18s %s' % ('ok  ' if ok else 'FAIL', name, figure))
        if not ok:
            failures += 1
    print('%d failures' % failures)
    sys.exit(1 if failures else 0)


def onset(x):
    """The first frame where either channel leaves silence (1e-4)."""
    loud = numpy.where(numpy.abs(x).max(axis=1) > 1e-4)[0]
    return int(loud[0]) if len(loud) else -1


def lag(x, reference, most=64):
    """The delay of x against reference (frames, within +-most) that lines
    them up best, from their sums of channels after the first 256 frames."""
    a = x[256:, 0] + x[256:, 1]
    b = reference[256:, 0] + reference[256:, 1]
    n = len(a) - 2 * most
    scores = [float(numpy.dot(a[most + d:most + d + n], b[most:most + n])) for d in range(-most, most + 1)]
    return int(numpy.argmax(scores)) - most


def answer(x):
    """Where a click's answer starts: its first frame above a tenth of its
    peak (the filters around a unit's delay spread the first few frames)."""
    y = numpy.abs(x).max(axis=1)
    return int(numpy.where(y >= 0.1 * y.max())[0][0])


def latency(folder):
    """By the manifest's "NAME SAMPLES LINED [EMPTY BEHIND]" lines: NAME.f32
    (the product's render through the unit) lines up with NAME_alone.f32 (the
    unit alone over the empty slot's render) with no lag when LINED is 1, the
    unit alone answers the click of NAME_click.f32 SAMPLES frames after it
    (printed only when SAMPLES is "-"), and NAME.f32 comes BEHIND frames after
    EMPTY.f32, the empty slot's render (printed only when BEHIND is "-").
    "align NAME REFERENCE" lines: NAME.f32 lines up with REFERENCE.f32."""
    failures = 0
    for line in open(folder + '/manifest.txt'):
        fields = line.split()
        if fields[0] == 'align':
            behind = lag(load('%s/%s.f32' % (folder, fields[1])), load('%s/%s.f32' % (folder, fields[2])))
            ok = behind == 0
            print('%s %-16s %d samples behind %s' % ('ok  ' if ok else 'FAIL', fields[1], behind, fields[2]))
            failures += 0 if ok else 1
            continue
        name, samples, lined = fields[:3]
        played = load('%s/%s.f32' % (folder, name))
        alone = load('%s/%s_alone.f32' % (folder, name))
        behind = lag(played, alone)
        click = load('%s/%s_click.f32' % (folder, name))
        own = answer(click)
        ok = (lined == '0' or behind == 0) and (samples == '-' or own == int(samples))
        against = ''
        if len(fields) > 4:
            from_empty = lag(played, load('%s/%s.f32' % (folder, fields[3])))
            ok = ok and (fields[4] == '-' or from_empty == int(fields[4]))
            against = '; %d behind the empty slot (expected %s)' % (from_empty, fields[4])
        print('%s %-16s %d samples behind the unit alone%s; the unit alone answers a click after %d '
              '(first sound %d, expected %s)%s' % ('ok  ' if ok else 'FAIL', name, behind,
                                                   '' if lined == '1' else ' (not held)', own, onset(click), samples,
                                                   against))
        if not ok:
            failures += 1
    print('%d failures' % failures)
    sys.exit(1 if failures else 0)


def main():
    if sys.argv[1] == 'latency':
        latency(sys.argv[2])
        return
    if sys.argv[1] == 'racks':
        racks(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
        return
    if sys.argv[1] == 'impulse':
        write_impulse(sys.argv[2])
        return
    folder, rate, hold = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    start = int(0.1 * rate)
    class DryRenders(dict):
        """The empty slot's renders, each read when first asked for."""
        def __missing__(self, key):
            self[key] = load('%s/dry_%s_%d.f32' % (folder, key[0], key[1]))
            return self[key]
    dry = DryRenders()
    failures = 0
    # Where the dry note has died away after its release: its 10 ms level
    # 60 dB below the held note's.
    d = dry[('sine', 127)][:, 0]
    held_level = rms(d[start:hold])
    n = int(0.01 * rate)
    end = len(d)
    for i in range(hold, len(d) - n, n // 2):
        if rms(d[i:i + n]) < held_level * 1e-3:
            end = i + n
            break
    dry_off = off_fundamental(dry[('sine', 127)][start:hold, 0], rate)
    dry_held = dry[('sine', 127)][start:hold]
    print('dry: swing %.2f dB, pitch %.3f %%' % (swing(dry_held[:, 0], rate), pitch_move(dry_held[:, 0], rate)))
    print('dry: off-fundamental %.1f dB, sound ends %.1f ms after the release' % (dry_off, (end - hold) * 1000.0 / rate))
    if end >= len(d) - int(0.6 * rate):
        print('FAIL the dry note does not end')
        failures += 1
    for line in open(folder + '/manifest.txt'):
        fields = line.split()
        type_text, kind, tone, soft_velocity = fields[:4]
        h = int(fields[4]) if len(fields) > 4 else hold
        end_t = end - (hold - h)
        fx = load('%s/type_%s_127.f32' % (folder, type_text))
        back = load('%s/type_%s_restored.f32' % (folder, type_text))
        ref = dry[(tone, 127)]
        held, held_ref = fx[start:h], ref[start:h]
        level = db(rms(held), rms(held_ref))
        restored = db(rms(back[start:h]), rms(held))
        ok = level > -30.0 and abs(restored) <= 0.5
        figure = ''
        if kind == 'dynamics' or kind == 'gate':
            soft = load('%s/type_%s_soft.f32' % (folder, type_text))
            soft_ref = dry[(tone, int(soft_velocity))]
            soft_level = db(rms(soft[start:h]), rms(soft_ref[start:h]))
            if kind == 'dynamics':
                shrink = soft_level - level
                figure = 'gap shrinks %.1f dB' % shrink
                ok = ok and shrink >= 3.0
            else:
                figure = 'soft %.1f dB, loud %.1f dB' % (soft_level, level)
                ok = ok and soft_level <= -20.0 and abs(level) <= 1.0
        elif kind in ('flateq', 'eq', 'filter'):
            h = harmonics(held[:, 0], rate)
            h_ref = harmonics(held_ref[:, 0], rate)
            strong = h_ref > h_ref[0] * 1e-3
            moves = (20.0 * numpy.log10(h / h[0])) - (20.0 * numpy.log10(h_ref / h_ref[0]))
            absolute = 20.0 * numpy.log10(h / h_ref)
            if kind == 'flateq':
                worst = float(numpy.abs(absolute[strong]).max())
                figure = 'largest harmonic change %.2f dB' % worst
                ok = ok and worst <= 0.5
            elif kind == 'filter':
                worst = float(numpy.abs(moves[strong]).max())
                figure = 'largest harmonic move %.1f dB' % worst
                ok = ok and worst >= 6.0
            else:
                figure = 'largest harmonic change %.2f dB' % float(numpy.abs(absolute[strong]).max())
        elif kind == 'distortion':
            off = off_fundamental(held[:, 0], rate)
            figure = 'off-fundamental %.1f dB' % off
            ok = ok and off >= -40.0 and off >= dry_off + 6.0
        elif kind == 'modulation':
            second = fx[start:h]
            swings = [swing(second[:, c], rate) for c in (0, 1)]
            moved = pitch_move(second[:, 0], rate)
            figure = 'swing %.1f/%.1f dB, pitch %.3f %%' % (swings[0], swings[1], moved)
            ok = ok and (max(swings) >= 6.0 or moved >= 0.2)
        elif kind in ('delay', 'reverb'):
            note = rms(held)
            window = fx[end_t + int(0.1 * rate):end_t + int(0.6 * rate)]
            tail = db(rms(window), note)
            figure = 'tail %.1f dB' % tail
            ok = ok and tail >= -40.0
            if kind == 'reverb':
                n = int(0.1 * rate)
                decay = db(rms(window[:n]), rms(window[-n:]))
                figure += ', decays %.1f dB' % decay
                ok = ok and decay >= 6.0
        verdict = 'ok  ' if ok else 'FAIL'
        print('%s type %2s %-10s held %6.1f dB, restored %+.2f dB, %s' %
              (verdict, type_text, kind, level, restored, figure))
        if not ok:
            failures += 1
    print('%d failures' % failures)
    sys.exit(1 if failures else 0)


main()
