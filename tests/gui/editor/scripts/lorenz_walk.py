#!/usr/bin/env python3
"""An independent walk of the pad's chaos motion.

Usage: lorenz_walk.py X Y Z DT MAPPING STEPS

Integrates the Lorenz system (sigma 10, rho 28, beta 8/3) with forward Euler steps of
DT from (X, Y, Z), a coordinate beyond +-500 starting over at 0, and prints for each
step "x y z radius angle": the radius folded from one coordinate into [0, 1], the
angle from another, as MAPPING picks them.
"""
import sys

SIGMA = 10.0
RHO = 28.0
BETA = 8.0 / 3.0
LIMIT = 500.0
# Which coordinates give (angle, radius) for each mapping.
AXES = {0: ("z", "x"), 1: ("x", "z"), 2: ("z", "y"), 3: ("y", "z"), 4: ("y", "x"), 5: ("x", "y")}


def euler(x, y, z, dt):
    dx = SIGMA * (y - x)
    dy = RHO * x - y - z * x
    dz = x * y - BETA * z
    x, y, z = x + dt * dx, y + dt * dy, z + dt * dz
    return tuple(v if abs(v) <= LIMIT else 0.0 for v in (x, y, z))


def position(state, mapping):
    if mapping not in AXES:
        p = q = 0.0
    else:
        p, q = (state[a] for a in AXES[mapping])
    c = (q + 20.0) / 40.0
    m = abs(c)
    while m > 2.0:
        m -= 2.0
    radius = 2.0 - m if m > 1.0 else m
    angle = (p + 20.0) / 40.0 + (0.5 if c < 0.0 else 0.0)
    while angle > 1.0:
        angle -= 1.0
    while angle < 0.0:
        angle += 1.0
    return radius, angle


def main():
    x, y, z, dt = (float(v) for v in sys.argv[1:5])
    mapping = int(sys.argv[5])
    steps = int(sys.argv[6])
    out = []
    for _ in range(steps):
        x, y, z = euler(x, y, z, dt)
        r, a = position({"x": x, "y": y, "z": z}, mapping)
        out.append("%.17g %.17g %.17g %.17g %.17g" % (x, y, z, r, a))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
