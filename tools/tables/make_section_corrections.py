#!/usr/bin/env python3
"""Writes the correction tables of the corrected analog section design as C++.

python3 standard library only; the build runs it:
    python3 tools/tables/make_section_corrections.py OUTPUT.cpp

Every table is indexed by the coordinates of a normalised second-order section
(D2 = 1):
    u = log1000(1000 f0 / fs)       26 nodes 0.00 .. 1.00
    v = the numerator's shape in dB 25 nodes -24 .. +24
    w = log100(10 k)                11 nodes 0.0 .. 1.0 (three-axis tables)
    w1 = log100(10 |B|), w2 = log100(10 k)
                                    13 nodes 0.0 .. 1.2 each (four-axis tables)

One rule fills every node. The prototype is rebuilt from the node's
coordinates with gain factor 1. The frequency and damping factors are those of
the analog denominator whose plain bilinear transform (K = 2 fs) has its poles
exactly where z = exp(p / fs) maps the prototype's poles p. The middle term is
chosen so that the corrected section's digital magnitude at f0 equals the
prototype's analog magnitude there; where no such value exists (f0 above the
Nyquist frequency, or a magnitude the corrected numerator cannot reach), the
middle term keeps the prototype's own middle coefficient. Afterwards the
values the design fixes are written at their nodes.
"""
import cmath
import math
import sys

U_NODES = [i * 0.04 for i in range(26)]
V_NODES = [-24.0 + 2.0 * j for j in range(25)]
W_NODES = [k * 0.1 for k in range(11)]
W4_NODES = [k * 0.1 for k in range(13)]


def omega_of(u):
    return math.pi * 1000.0 ** u / 500.0  # fs = 1


def damping_of(w):
    return 100.0 ** w / 10.0


def pole_matched(omega, k):
    """Frequency and damping factors of the pole-matched denominator."""
    disc = cmath.sqrt(complex(k * k / 4.0 - 1.0))
    poles = [omega * (-k / 2.0 + disc), omega * (-k / 2.0 - disc)]
    warped = []
    for p in poles:
        z = cmath.exp(p)
        if abs(z + 1.0) < 1e-12:
            return 1.0, 1.0
        warped.append(2.0 * (z - 1.0) / (z + 1.0))
    d0 = (warped[0] * warped[1]).real
    d1 = -(warped[0] + warped[1]).real
    if not (d0 > 0.0 and d1 > 0.0) or not math.isfinite(d0) or not math.isfinite(d1):
        return 1.0, 1.0
    new_omega = math.sqrt(d0)
    return new_omega / omega, (d1 / new_omega) / k


def node_values(numerator, omega, k, has_n0):
    """(frequency factor, middle term, damping factor) of one prototype.

    numerator: (n0, n1, n2) of the prototype with gain factor 1."""
    n0, n1, n2 = numerator

    def response(s):
        return (n0 + n1 * s + n2 * s * s) / (omega * omega + k * omega * s + s * s)

    rho = abs(response(1j * math.pi))
    f_factor, k_factor = pole_matched(omega, k)
    new_omega = f_factor * omega
    new_k = k_factor * k
    root_rho = math.sqrt(rho)
    scale = root_rho * new_omega
    plain = n1 / scale if scale > 1e-300 else 0.0
    middle = plain
    if omega < math.pi and scale > 1e-300:
        big = 2.0 * math.tan(omega / 2.0)
        target = abs(response(1j * omega))
        c0 = new_omega * new_omega if has_n0 else 0.0
        real = c0 - rho * big * big
        den = complex(new_omega * new_omega - big * big, new_k * new_omega * big)
        excess = target * target * abs(den) ** 2 - real * real
        if excess >= 0.0:
            middle = math.sqrt(excess) / (scale * big)
    return f_factor, middle, k_factor


def three_axis(numerator_of, has_n0):
    tables = ([], [], [])
    for u in U_NODES:
        omega = omega_of(u)
        for v in V_NODES:
            for w in W_NODES:
                values = node_values(numerator_of(omega, v), omega, damping_of(w), has_n0)
                for t, value in zip(tables, values):
                    t.append(value)
    return tables


def four_axis():
    tables = ([], [], [])
    for u in U_NODES:
        omega = omega_of(u)
        for v in V_NODES:
            a = 10.0 ** (v / 40.0)
            for w1 in W4_NODES:
                b = damping_of(w1)
                for w2 in W4_NODES:
                    f, middle, kf = node_values((omega * omega, a * b * omega, a * a), omega,
                                                damping_of(w2), True)
                    tables[0].append(f)
                    tables[1].append(middle / b)  # a factor on |B|
                    tables[2].append(kf)
    return tables


def index3(u, v, w):
    return (25 * round(u / 0.04) + round((v + 24.0) / 2.0)) * 11 + round(w / 0.1)


def index4(u, v, w1, w2):
    return ((25 * round(u / 0.04) + round((v + 24.0) / 2.0)) * 13 + round(w1 / 0.1)) * 13 + round(w2 / 0.1)


def fix3(table, u, v, values):
    for w, value in zip((0.0, 0.5, 1.0), values):
        table[index3(u, v, w)] = value


def main():
    sets = {}
    # N0 + N1 s: the middle term over omega is the shape term A.
    sets["correction3DTables"] = three_axis(
        lambda omega, v: (omega * omega, 10.0 ** (v / 20.0) * omega, 0.0), True)
    # N0 + N2 s^2: v is 20 log10(N2 / g).
    sets["notchTables"] = three_axis(
        lambda omega, v: (omega * omega, 0.0, 10.0 ** (v / 20.0)), True)
    # N0 alone and N1 s alone have no shape term: every v reads the same.
    sets["lowpassTables"] = three_axis(lambda omega, v: (omega * omega, 0.0, 0.0), True)
    sets["bandpassTables"] = three_axis(lambda omega, v: (0.0, omega, 0.0), False)
    # N1 s + N2 s^2 with g = N2: v is 20 log10 of the zero's frequency over f0.
    sets["highpassZeroTables"] = three_axis(
        lambda omega, v: (0.0, 10.0 ** (v / 20.0) * omega, 1.0), False)
    sets["correction4DTables"] = four_axis()

    t0, t1, t2 = sets["correction3DTables"]
    t0[index3(0.0, -24.0, 0.0)] = 0.9994
    t0[index3(0.88, -24.0, 0.0)] = 3.5639
    t1[index3(0.0, -24.0, 0.0)] = 5.9457
    t1[index3(0.0, 0.0, 0.0)] = 22.6807
    t1[index3(0.0, 24.0, 0.0)] = 89.8829
    t2[index3(0.0, -24.0, 0.0)] = 0.9991
    t2[index3(1.0, -24.0, 0.0)] = 26.9013

    n0, n1, n2 = sets["notchTables"]
    fix3(n0, 0.0, 0.0, (1.0, 1.0, 0.9999))
    fix3(n0, 1.0, 0.0, (1.0026, 1.1497, 0.3942))
    fix3(n0, 1.0, 24.0, (0.6367, 0.5814, 0.2455))
    fix3(n1, 0.52, 0.0, (0.0, 0.0, 0.0))
    fix3(n1, 0.8, -12.0, (13.5292, 12.6957, 13.2037))
    fix3(n2, 0.52, 0.0, (1.0087, 1.0079, 0.9131))
    fix3(n2, 1.0, 0.0, (25.4073, 2.767, 0.4233))

    u0, u1, u2 = sets["correction4DTables"]
    # The neutral section (numerator equal to the denominator) at low u: left
    # exactly as it is.
    for u in U_NODES:
        if u <= 0.5 + 1e-9:
            for t in (u0, u1, u2):
                t[index4(u, 0.0, 0.5, 0.5)] = 1.0
    u0[index4(0.8, 0.0, 0.5, 0.5)] = 1.27671
    u1[index4(1.0, -24.0, 0.0, 0.0)] = 27.89087
    u2[index4(1.0, -24.0, 0.0, 0.0)] = 26.92779

    out = open(sys.argv[1], "w") if len(sys.argv) > 1 else sys.stdout
    out.write("// Generated by tools/tables/make_section_corrections.py; do not edit.\n")
    out.write('#include "SectionCorrectionData.h"\n\n')
    for name, tables in sets.items():
        size = len(tables[0])
        out.write("const double %s[3][%d] = {\n" % (name, size))
        for t in tables:
            out.write("{\n")
            for i in range(0, size, 4):
                out.write(", ".join(float.hex(x) for x in t[i:i + 4]) + ",\n")
            out.write("},\n")
        out.write("};\n\n")
    if out is not sys.stdout:
        out.close()


if __name__ == "__main__":
    main()
