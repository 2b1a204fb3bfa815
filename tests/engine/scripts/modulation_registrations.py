#!/usr/bin/python3
# Writes the part's modulation outputs and feeds, in registration order, as
# the lists below give them (typed in from the registration rules, not taken
# from the engine). Output: "O <position> <name>" for each output of an engine
# with four modulation envelopes, then "F <position> <id> <disabled> <name>"
# for each feed ("-" where no name is checked).
import sys

out = []

# ---- outputs
names = ["LFO%d" % i for i in range(1, 9)]
names += ["Alt", "AltU", "3Step", "4Step", "Random", "Random2", "Random3", "Random4", "Random Unipolar"]
names += ["Bias%d" % i for i in range(1, 9)]
names += ["Constant", "ConstantBi", "Velo", "Key"]
names += ["Layer A FENV", "Layer A AENV", "Layer B FENV", "Layer B AENV"]
names += ["ModEnv1", "ModEnv2", "ModEnv3", "ModEnv4", "xModEnv5", "xModEnv6", "SceneSel"]
names += ["Wheel", "After", "Bender", "Breath", "Foot", "Expres", "Sustain", "Sost", "Soft", "Legato", "Hold2"]
names += ["DualSource"]
for i, n in enumerate(names):
    out.append("O %d %s" % (i, n))

# ---- feeds: (id, disabled, name)
feeds = [(0, 0, "Note volume")]
# Sample playback of both layers.
for letter, first in (("A", 2032), ("B", 2066)):
    feeds += [(first + 29, 0, letter + " timbre"), (first + 31, 0, letter + " mogrify")]
    feeds += [(first + 10 + k, 0, "%s Layer%dMt" % (letter, k)) for k in range(4)]
# Per layer.
layer_rows = [(11, 0, "pan")]
layer_rows += [(303, 0, "freq"), (304, 0, "res"), (316, 0, "pan1"), (321, 0, "pan2"), (311, 0, "sprd"),
               (302, 0, "bal"), (314, 0, "freq1"), (319, 0, "freq2"), (315, 0, "res1"), (320, 0, "res2")]
layer_rows += [(6, 0, "tune"), (7, 0, "tuneFine"), (14, 0, "pdepth"), (15, 0, "pwidth")]
layer_rows += [(x, 0, "-") for x in (294, 295, 296, 297, 298)]
layer_rows += [(x, 0, "-") for x in (190, 191, 192, 193, 194)]
layer_rows += [(414, 0, "WSmix"), (412, 0, "WSdpth"), (416, 0, "WSbc"), (417, 0, "WSsrrdc"), (418, 0, "WSmgrfy1"),
               (419, 0, "WSmgrfy2")]
layer_rows += [(148, 0, "Harmmix")] + [(x, 0, "-") for x in (107, 117, 108, 118, 109, 119, 110, 120)]
layer_rows += [(x, 0, "-") for x in (32, 33, 34, 35, 36, 37, 38, 39, 40, 42, 43)]
layer_rows[-11] = (32, 0, "Tonedrw1")
layer_rows += [(x, 0, "-") for x in (16, 17, 90, 91, 83, 84, 85, 87, 88, 89)]
layer_rows += [(151, 0, "-"), (150, 1, "-"), (152, 0, "-"), (153, 1, "-"), (154, 0, "-"), (155, 1, "-"),
               (156, 1, "-"), (157, 1, "-"), (160, 0, "-"), (161, 0, "-"), (162, 0, "-")]
layer_rows += [(x, 0, "-") for x in (95, 96, 97, 99, 98)]
layer_rows += [(18, 0, "hrdsnc"), (20, 0, "spha"), (21, 0, "sana"), (22, 0, "atrm"), (267, 0, "pauxl")]
for letter, first in (("A", 7), ("B", 429)):
    for offset, disabled, key in layer_rows:
        feeds.append((first + offset, disabled, key if key == "-" else "%s %s" % (letter, key)))
# The engine's own.
feeds += [(2506, 0, "irsendaux"), (2505, 0, "pauxrl")]
for k in range(8):
    feeds += [(2172 + 16 * k, 0, "LFO%d rate" % (k + 1)), (2171 + 16 * k, 0, "LFO%d swing" % (k + 1))]
feeds += [(2527, 0, "-"), (2528, 0, "-"), (2529, 0, "-"), (2494, 0, "-")]
feeds += [(0, 0, "FilterEnvDepth")]
for rack, (first, prefix) in enumerate(((2337, "E"), (2406, "AE"))):
    for s in range(4):
        for i in range(15):
            feeds.append((first + 17 * s + i, 0, "%s%dP%d" % (prefix, s + 1, i)))
for letter, first in (("A", 207), ("B", 207 + 422)):
    for s in range(4):
        for i in range(15):
            feeds.append((first + 17 * s + i, 0, "%s E%dP%d" % (letter, s + 1, i)))
feeds += [(2536, 1, "scnSel"), (2537, 1, "scnMix")]
# Each layer's level, after every other target.
feeds += [(8, 0, "A level"), (430, 0, "B level")]
for i, (ident, disabled, name) in enumerate(feeds):
    out.append("F %d %d %d %s" % (i, ident, disabled, name))

sys.stdout.write("# Written by scripts/modulation_registrations.py.\n" + "\n".join(out) + "\n")
