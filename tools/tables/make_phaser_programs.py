#!/usr/bin/env python3
"""Writes the RER-Idaraz factory programs 1-47 by one rule.

Programs 1-42: a grid over the stage menu index (1, 4, 7, 10, 13, 16, 19),
the sweep rate (0.25, 0.5, 0.75) and the feedback (0.4, 0.8). Programs 43-47
sweep by the envelope (env-lfo mixture 0.8, attack 0.05, release 0.3) over the
first five stage menu indices. Every other place keeps program 0's value.
Names give the stages (menu index + 3), the speed and the feedback.

Usage: make_phaser_programs.py > effects/rack-units/ProPhaserPrograms.inc
"""

# Program 0 in place order: Mix, sweep freq., min. depth, max. depth,
# nr. stages, sync, stereo, feedback, env-lfo mixture, attack, release,
# min env, max env, distortion, out gain, freq. range, invert.
PROGRAM0 = [0.5, 0.5, 0.1, 0.8, 0.24, 0, 0.5, 0.4, 0, 0, 0.2, 0, 1, 0, 0.76, 0, 0]
STAGE_INDICES = [1, 4, 7, 10, 13, 16, 19]
RATES = [(0.25, "Slow"), (0.5, "Mid"), (0.75, "Fast")]
FEEDBACKS = [(0.4, "Lo"), (0.8, "Hi")]


def menu_value(index):
    # The rack sends menu index i as i / 50.
    return index / 50.0


def programs():
    out = []
    for stages in STAGE_INDICES:
        for rate, speed in RATES:
            for feedback, level in FEEDBACKS:
                values = list(PROGRAM0)
                values[4] = menu_value(stages)
                values[1] = rate
                values[7] = feedback
                out.append(("%d St %s %s Fb" % (stages + 3, speed, level), values))
    for stages in STAGE_INDICES[:5]:
        values = list(PROGRAM0)
        values[4] = menu_value(stages)
        values[8] = 0.8
        values[9] = 0.05
        values[10] = 0.3
        out.append(("%d St Env %s Fb" % (stages + 3, "Lo"), values))
    assert len(out) == 47
    return out


def literal(v):
    text = "%.6g" % v
    if "." not in text and "e" not in text:
        text += ".0"
    return text + "f"


def main():
    print("// Written by tools/tables/make_phaser_programs.py; do not edit.")
    print("// Programs 1-47: name, then the 17 place values (stage menu values as the rack sends them).")
    for name, values in programs():
        assert len(name) <= 31
        print('{"%s", {%s}},' % (name, ", ".join(literal(v) for v in values)))


if __name__ == "__main__":
    main()
