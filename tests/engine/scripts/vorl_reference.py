#!/usr/bin/python3
"""Reference values for the Vorl controller tests, computed in float32 from
the controller's own rules, independently of the engine's code:

  morph  <angle> <depth> <own> <p0> <p1> <p2> <p3> <value> <sourceValue>
  path <name> <mode>                       a recording follows
  ev <parameter> <position> <value> <answer>
  check <position> <answer>                a finish check of the block
  result <state> <length> <rough>
  xy <index> <x> <y>                       the finished (closed) lists
  end
  dice <a> <variant> <s> <u> <m1> <n1> <m2> <n2> then init/expect/list lines, end
"""
import numpy as np

f32 = np.float32


def fmt(v):
    return '%.9g' % float(f32(v))


# ---- morph values
def morph(b, d, o, p, q_unused=None):
    pass


def morph_value(b, d, o, points):
    b = f32(min(max(b, 0.0), 1.0))
    g = f32(4.0) * b
    h = int(g)
    nxt, cur = (h + 1) % 4, h % 4
    t = g - f32(h)
    p, q = f32(points[cur]), f32(points[nxt])
    o, d = f32(o), f32(d)
    P = o if p < 0 else p
    Q = o if q < 0 else q
    v = o * (f32(1) - d) + (P * (f32(1) - t) + Q * t) * d
    v = min(max(v, f32(0)), f32(1))
    s = (max(f32(0), p) * (f32(1) - t) + max(f32(0), q) * t) * d
    return v, s


points_table = [(1.0, 0.0, 0.4, 0.2), (0.0, 1.0, 0.6, 0.3), (0.2, -1.0, 0.8, -1.0), (-1.0, 0.3, -1.0, 0.9)]
for b in (0.0, 0.1, 0.25, 0.3, 0.5, 0.6, 0.75, 0.8, 0.875, 0.99, 1.0):
    for d in (0.0, 0.3, 1.0):
        for o in (0.15, 0.7):
            for pts in points_table:
                v, s = morph_value(b, d, o, pts)
                print('morph', fmt(b), fmt(d), fmt(o), ' '.join(fmt(x) for x in pts), fmt(v), fmt(s))

# ---- the recorder
CAP = 1024
LAST = CAP - 1


class Recorder:
    def __init__(self, mode):
        self.mode = mode
        self.state = 1
        self.step = f32(0.125)
        self.length_beats = f32(4.0)
        self.x = [f32(0)] * CAP
        self.y = [f32(0)] * CAP
        self.lx = self.ly = -1
        self.start = f32(0)
        self.lastpos = f32(0)
        self.length = 0
        self.rough = 0

    def fill(self, axis, index, v):
        lst = self.x if axis == 0 else self.y
        last = self.lx if axis == 0 else self.ly
        end = min(index, LAST)
        for i in range(last + 1, end + 1):
            lst[i] = f32(v)
        if end > last:
            if axis == 0:
                self.lx = end
            else:
                self.ly = end

    def record(self, u, r, v):
        r = f32(r)
        if u not in (2536, 2537):
            return 0
        if self.state == 1:
            L = self.length_beats
            self.start = r if self.mode == 0 else f32(int((L + r) / L)) * L
            self.lastpos = r - f32(0.0001)
            self.lx = self.ly = -1
            self.state = 2
        if self.state not in (2, 3):
            return 0
        if r < self.lastpos:
            r = self.length_beats + self.start + f32(0.0001)
        self.lastpos = r
        if r < self.start:
            return 1
        if self.check(r):
            return 3
        index = int((r - self.start) / self.step)
        self.fill(0 if u == 2536 else 1, index, v)
        self.state = 3
        return 2

    def check(self, x):
        x = f32(x)
        if self.state not in (2, 3):
            return 0
        if x < self.lastpos:
            x = self.length_beats + self.start + f32(0.0001)
        if self.mode > 0:
            if x > self.start + f32(self.mode) * self.length_beats:
                end = min(int(f32(self.mode) * self.length_beats / self.step - f32(0.5)), LAST)
                lxv = self.x[self.lx] if self.lx >= 0 else f32(0)
                lyv = self.y[self.ly] if self.ly >= 0 else f32(0)
                self.fill(0, end, lxv)
                self.fill(1, end, lyv)
                self.length = end + 1
                self.state = 4
                return 1
            return 0
        elapsed = x - self.start
        if elapsed > 1 and self.lx > 0 and self.lx == self.ly:
            back = abs(self.x[self.lx] - self.x[0]) <= f32(0.05) and abs(self.y[self.ly] - self.y[0]) <= f32(0.05)
            if elapsed > f32(0.375) / self.step or back:
                self.length = self.lx + 1
                self.state = 4
                return 1
        return 0

    def finish(self):
        if self.state != 4:
            return False
        if self.mode == 0 and self.length >= 7:
            self.close()
        return True

    def close(self):
        def wrap(a):
            a = a - f32(np.floor(a))
            return f32(0) if a >= 1 else f32(a)

        def shorter(d):
            if d > 0.5:
                return f32(d - f32(1))
            if d < -0.5:
                return f32(d + f32(1))
            return f32(d)

        x, y = self.x, self.y
        last = self.length - 1
        da = shorter(x[last] - x[last - 1])
        dr = f32(y[last] - y[last - 1])
        if (y[0] - y[last]) * dr < 0:
            dr = -dr
        ta = max(f32(0.001), abs(da / f32(2)))
        tr = max(f32(0.001), abs(dr / f32(2)))
        i, met = last, False
        while i < LAST and not met:
            rad = f32(y[i] + dr)
            if rad > 1:
                rad = f32(2) - rad
                dr = -dr
            elif rad < 0:
                rad = -rad
                dr = -dr
            i += 1
            x[i] = wrap(f32(x[i - 1] + da))
            y[i] = rad
            if i > 90 and i % 100 == 0:
                ta *= f32(2)
                tr *= f32(2)
            met = abs(shorter(x[i] - x[0])) <= ta and abs(y[i] - y[0]) <= tr
        self.length = i + 1
        self.rough = 1 if (i > 714 or i >= LAST) else 0
        if self.rough and self.length > 11:
            fr = self.length - 11
            a0, r0 = x[fr], y[fr]
            to = shorter(x[0] - a0)
            for k in range(1, 11):
                f = f32(k) / f32(11)
                x[fr + k] = wrap(f32(a0 + to * f))
                y[fr + k] = f32(r0 + (y[0] - r0) * f)


def run_path(name, mode, events):
    """events: ('ev', u, pos, v) or ('check', pos)"""
    rec = Recorder(mode)
    print('path', name, mode)
    for e in events:
        if e[0] == 'ev':
            _, u, pos, v = e
            print('ev', u, fmt(pos), fmt(v), rec.record(u, f32(pos), f32(v)))
        else:
            print('check', fmt(e[1]), rec.check(f32(e[1])))
    done = rec.finish()
    print('result', rec.state, rec.length if done else 0, rec.rough)
    if done:
        for i in range(rec.length):
            print('xy', i, fmt(rec.x[i]), fmt(rec.y[i]))
    print('end')


def sweep(start, beats, every, angle, radius):
    ev = []
    k = 0
    while True:
        t = every * k
        if t > beats:
            break
        pos = f32(start + t)
        ev.append(('ev', 2536, pos, f32(angle(t))))
        ev.append(('ev', 2537, pos, f32(radius(t))))
        ev.append(('check', pos))
        k += 1
    return ev


frac = lambda v: v - np.floor(v)
# A circle that comes back to its start after two beats.
run_path('circle', 0, sweep(10.0, 5.0, 0.0625, lambda t: frac(0.1 + t / 2.0), lambda t: 0.5))
# A slow drift that never comes back: three beats, then the path is closed.
run_path('drift', 0, sweep(3.0, 5.0, 0.0625, lambda t: frac(0.1 + 0.05 * t), lambda t: 0.3 + 0.02 * t))
# Moving, then standing still far from the start: the closing never meets it.
run_path('stop', 0, sweep(0.5, 5.0, 0.0625, lambda t: frac(0.2 + 0.1 * min(t, 2.5)),
                           lambda t: 0.9 - 0.2 * min(t, 2.5)))
# Still from the start: back (never away) once a beat has passed.
run_path('still', 0, sweep(1.0, 3.0, 0.0625, lambda t: 0.4, lambda t: 0.6))
# A radius that bounces at 1 while the angle turns backwards across 0.
run_path('bounce', 0, sweep(2.0, 5.0, 0.125, lambda t: frac(0.05 - 0.23 * t), lambda t: min(0.7 + 0.15 * t, 1.0)))
# The song jumps back during a free recording.
ev = sweep(20.0, 1.5, 0.125, lambda t: 0.3 + 0.1 * t, lambda t: 0.2)
ev += [('ev', 2536, f32(18.0), f32(0.9)), ('ev', 2537, f32(18.0), f32(0.9))]
run_path('jump', 0, ev)
# A loop recording of one loop length that starts at the next boundary.
run_path('loop1', 1, sweep(5.3, 8.0, 0.25, lambda t: frac(0.3 + 0.07 * t), lambda t: 0.5 + 0.05 * np.sin(t)))
# Two loop lengths whose values stop after a loop and a half.
run_path('loop2', 2, sweep(0.0, 6.0, 0.125, lambda t: frac(0.6 + 0.1 * t), lambda t: 0.25) +
         [('check', f32(8.0)), ('check', f32(12.0)), ('check', f32(12.5))])
# Positions of other parameters are not recorded.
run_path('others', 0, [('ev', 2538, f32(1.0), f32(0.5)), ('ev', 100, f32(1.0), f32(0.5))])

# ---- the dice
WS, FMON, MULT = 429 + 409, 429 + 79, 429 + 26
TYPE1 = 7


def step_value(n):
    return 'step%d' % n


def step_of(v):
    """The step a stored value reads as, for the values these cases use."""
    if isinstance(v, str):
        return int(v[4:])
    return int(v * 50 + 0.001)


def number(v):
    return 0.0 if isinstance(v, str) else v


def dice_case(a, init):
    s, u = (a >> 2) & 3, a & 3
    m1, n1 = (a >> 4) & 7, (a >> 7) & 7
    m2, n2 = (a >> 7) & 7, (a >> 4) & 7
    print('dice', a, (a >> 10) & 3, s, u, m1, n1, m2, n2)
    for k, v in sorted(init.items()):
        print('init', k, v if isinstance(v, str) else fmt(v))
    changes = {}
    listed = []
    free_type = step_of(init.get(TYPE1, 0.0)) == 10000
    L2 = 429
    if s == 1 and init.get(WS, 0.0) <= 0.01:
        changes.update({WS: 1.0, WS + 1: 'step12', WS + 5: {1: 0.3, 2: 0.6}.get(u, 0.9),
                        WS + 8: 0.0, WS + 7: 0.0, WS + 4: 1.0})
        listed.append(WS)
    elif s == 2 and init.get(FMON, 0.0) <= 0.01:
        w = {1: 0.49, 2: 0.75}.get(u, 0.9)
        if not free_type:
            w = float(f32(w) * f32(0.9))
        changes.update({FMON: 1.0, L2 + 16: w, L2 + 80: 1.0, L2 + 17: 0.0, L2 + 81: 0.0})
        listed.append(FMON)
    elif s == 3 and init.get(MULT, 0.0) == 0.0:
        H = L2 + 102
        changes.update({MULT: 1.0, H + 46: 0.0, L2 + 25: 'step1', H + 5: 0.70799601, H + 10: 0.5,
                        H + 15: 0.5, H + 0: 1.0, H + 1: 0.0, H + 2: 0.0, H + 3: 0.0,
                        H + 20: 'step%d' % {0: 31, 1: 19}.get(u, 38)})
        listed.append(MULT)
    types = [0, 21, 19, 30, 15, 33, 16, 22]
    extra = {1: (14, 0.8737), 2: (12, 1.0), 3: (11, 0.5), 4: (5, 1.0), 5: (5, 0.75), 6: (4, 0.5), 7: (7, 1.0)}
    for first, m, n in ((7, m1, n1), (429, m2, n2)):
        t = first + 249
        if step_of(init.get(t, 0.0)) != 0:
            continue
        changes[t] = 'step%d' % types[m]
        changes[t + 1] = 1.0
        unit = first + 251
        changes[unit] = 0.0
        if m in extra:
            changes[unit + extra[m][0]] = extra[m][1]
        if n in (1, 2, 3):
            changes[unit + 1] = float(f32(number(init.get(unit + 1, 0.0))) * f32({1: 0.3, 2: 2.0, 3: 0.7}[n]))
        listed.append(t)
    for k in sorted(changes):
        v = changes[k]
        print('expect', k, v if isinstance(v, str) else fmt(v))
    print('list', ' '.join(str(p) for p in listed))
    print('end')


dice_case(0b0000000000100, {})                       # s = 1, u = 0: waveshaper on, slots type step 0
dice_case(0b0000000000101, {})                       # s = 1, u = 1
dice_case(0b0000000000110, {WS: 0.5})                # waveshaper already on: left
dice_case(0b0000000001001, {TYPE1: step_value(10000)})  # s = 2 with a free oscillator type
dice_case(0b0000000001010, {})                       # s = 2, u = 2
dice_case(0b0000000001111, {})                       # s = 3, u = 3
dice_case(0b0000000001100, {MULT: 0.25})             # multiplier set: left
dice_case(0b0010010110000, {})                       # slots: m1 = 3, n1 = 2 / m2 = 2, n2 = 3
dice_case(0b0101011010000, {7 + 252: 0.4, 429 + 252: 0.5})  # levels multiply unit parameter 1
dice_case(0b1110111110100, {7 + 249: step_value(21)})  # layer 1's slot holds an effect: kept
dice_case(0b0001100100000, {429 + 249: step_value(30), 7 + 252: 0.8})
