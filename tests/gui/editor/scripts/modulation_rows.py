#!/usr/bin/python3
# Writes modulation rows as the engine's matrix element (full, sparse and cross-layer)
# and, for each row, the texts the editor must show: layer A's target, layer B's target
# ("grey:<label>" for another layer's target) and layer B's source. Targets come from
# the engine's own name dump (targets.txt, sources.txt in the folder given); the
# display names are this script's own table of the menu.
import sys
import xml.etree.ElementTree as ET

folder = sys.argv[1]


def read_dump(name):
    rows = []
    with open(folder + "/" + name) as f:
        for line in f:
            index, _, key = line.rstrip("\n").partition("\t")
            rows.append(key)
    return rows


targets = read_dump("targets.txt")
sources = read_dump("sources.txt")

# The menu's rows: (key with layer letter A, shown name), extended rows left out.
menu_rows = [
    ("A tune", "Pitch Coarse"), ("A tuneFine", "Pitch Fine"), ("A modint", "FM Frequency"),
    ("A moddepth", "FM Depth"), ("A fmpd", "FM Shape"), ("A fmpw", "FM Symmetry"), ("A fmhs", "FM Hard Sync"),
    ("A AMmodint", "Ring Mod Frequency"), ("A AMmoddepth", "Ring Mod Depth"), ("A WSdpth", "Waveshaper Depth"),
    ("A WSmix", "Waveshaper Mix"), ("A WSbc", "Waveshaper Bit Crush"), ("A WSmgrfy2", "Waveshaper Bit Crush Force"),
    ("A WSsrrdc", "Waveshaper Sample Rate"), ("A WSmgrfy1", "Waveshaper Sample Rate Animation"),
    ("A Harmmix", "Vennira Mix")] + [("A Harmlvl%d" % i, "Vennira Level %d" % i) for i in range(1, 5)] + [
    ("A Harmtun%d" % i, "Vennira Detune %d" % i) for i in range(1, 5)] + [
    ("A timbre", "Sample Timbre"), ("A mogrify", "Sample Start"), ("A freq", "Cutoff"), ("A res", "Resonance"),
    ("A bal", "Filter Mix"), ("A sprd", "Variant"), ("A freq1", "Filter 1 Cutoff Offset"),
    ("A freq2", "Filter 2 Cutoff Offset"), ("A res1", "Filter 1 Res Offset"), ("A res2", "Filter 2 Res Offset"),
    ("A pan1", "Filter 1 Variant"), ("A pan2", "Filter 2 Variant"), ("A atrm", "Amplitude"), ("A pan", "Pan")] + [
    ("A Layer%dMt" % i, "Sublayer Mute %d" % (i + 1)) for i in range(4)] + [
    (("LFO%d " % i) + k, "LFO%d %s" % (i, n)) for i in range(1, 7) for k, n in (("rate", "Rate"), ("swing", "Depth"))] + [
    ("A pauxl", "Layer Aux Send"), ("irsendaux", "Common Aux Send"), ("pauxrl", "Common Aux Return"),
    ("A AmpEnvAtk", "Amp Env Attack Trim"), ("A AmpEnvDcy", "Amp Env Decay Trim"),
    ("A AmpEnvRls", "Amp Env Release Trim"), ("A AmpEnv Speed", "Amp Env Speed"),
    ("A FEnvAtk", "Filter Env Attack Trim"), ("A FEnvDcy", "Filter Env Decay Trim"),
    ("A FEnvRls", "Filter Env Release Trim"), ("A envdpth", "Filter Env Depth"),
    ("A FilterEnv Speed", "Filter Env Speed")] + [
    ("Mod Env %d %s" % (i, k), "Mod Env%d %s" % (i, k)) for i in (1, 2) for k in ("Depth", "Speed")] + [
    ("dsia", "Morphing Input A"), ("dsib", "Morphing Input B"), ("dsabxf", "Morphing Input A/B Xfade"),
    ("ArpLen", "Arp Length"), ("ArpSwing", "Arp Swing"), ("ArpSpd", "Arp Speed"), ("ArpReset", "Arp Reset")]
extended = {"udpth", "ucnt", "uwdth", "ampd", "ampw", "amhs", "ngrains", "grain5", "grain3", "granExp", "granTrg",
            "pdepth", "hrdsnc", "pwidth", "spha", "sana"}

source_names = {"Alt": "Alternate", "AltU": "Alternate Unipolar", "3Step": "3-Step", "4Step": "4-Step",
                "Random": "Random 1", "Random2": "Random 2", "Random3": "Random 3", "Random4": "Random 4",
                "Random Unipolar": "Random Unipolar", "Constant": "Constant", "ConstantBi": "Constant Bipolar",
                "Velo": "Velocity", "Key": "Key Tracking", "ModEnv1": "Mod Envelope1", "ModEnv2": "Mod Envelope2",
                "Wheel": "Wheel", "After": "Aftertouch", "Bender": "Pitch Bender", "Breath": "Breath Controller",
                "Foot": "Foot Controller", "Expres": "Expression", "Sustain": "Sustain", "Sost": "Sostenuto",
                "Soft": "Soft Pedal", "Legato": "Legato", "Hold2": "User CC", "DualSource": "Morphing Source",
                "Layer B FENV": "Filter Envelope", "Layer B AENV": "Amp Envelope"}
source_names.update({"LFO%d" % i: "LFO%d" % i for i in range(1, 7)})
source_names.update({"Bias%d" % i: "Bias %d" % i for i in range(1, 9)})


def shown_target(name, letter):
    """The text layer `letter`'s menu shows for a registered target name."""
    for key, shown in menu_rows:
        if key[1] != " ":
            if name == key:
                return shown
        elif name[1:] == key[1:]:
            return shown if name[0] == letter else "grey:" + shown
    if len(name) > 1 and name[1] == " " and name[0] != letter:
        return "grey:Other layer"
    return None


def shown_source(key):
    return source_names.get(key, "Other layer")


# Targets the script can predict for both layers: those of the menu's rows and the
# other layer's targets without a menu row, taken from the engine's own names.
usable = [n for n in targets if shown_target(n, "A") and shown_target(n, "B")
          and not (n[1:2] == " " and n.split(" ", 1)[1] in extended)]
layer_a = [n for n in usable if n.startswith("A ")]
layer_b = [n for n in usable if n.startswith("B ")]
part = [n for n in usable if n[1:2] != " "]
usable_sources = [s for s in sources if not s.startswith("xModEnv")]


def write(kind, rows):
    element = ET.Element("MODMATRIX")
    with open("%s/%s.expected" % (folder, kind), "w") as out:
        for r, (source, target) in rows:
            element.set("source%d" % r, source)
            element.set("target%d" % r, target)
            out.write("%d\t%s\t%s\t%s\n" % (r, shown_target(target, "A"), shown_target(target, "B"),
                                            shown_source(source)))
    ET.ElementTree(element).write("%s/%s.xml" % (folder, kind), encoding="ISO-8859-1", xml_declaration=True)


full = []
for r in range(48):
    pool = (layer_a, part, layer_b)[r % 3]
    full.append((r, (usable_sources[(5 * r) % len(usable_sources)], pool[(7 * r) % len(pool)])))
write("full", full)
write("sparse", [(0, ("LFO1", layer_a[0])), (5, ("Velo", part[0])), (17, ("Wheel", layer_b[-1])),
                 (47, ("DualSource", layer_a[-1]))])
cross = [(1, ("Layer A FENV", layer_b[0])), (2, ("Layer B AENV", layer_a[1])), (3, ("LFO7", layer_b[2])),
         (4, ("Layer A AENV", layer_a[2]))]
cross += [(10 + i, ("Layer B FENV", n)) for i, n in enumerate(b for b in layer_b if shown_target(b, "A").endswith("Other layer"))][:3]
write("cross", cross)
