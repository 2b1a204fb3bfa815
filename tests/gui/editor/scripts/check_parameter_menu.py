#!/usr/bin/env python3
"""Checks the part's parameter menu tree (an XML file whose root holds "menu"
elements) against the parameter layout: layer L's parameters start at part-local
7 + 422 L, the effect racks at 2335 (common), 205 and 627 (layers), 2404 (aux) with
17 parameters a slot, the modulation matrix at 1695..2031, the Vorl block's mix at
2537. The second argument lists the arpeggiator page's own tags (part-local, comma
separated). Prints "ok" or the faults, and exits 1 on a fault."""
import sys
import xml.etree.ElementTree as ET

faults = []


def check(cond, what):
    if not cond:
        faults.append(what)


def entries(menu):
    keys = [k for k in menu.attrib if k != "name"]
    for k in keys:
        check(k.startswith("a") and k[1:].isdigit(), "%s: odd attribute %s" % (menu.get("name"), k))
    numbers = sorted(int(k[1:]) for k in keys if k[1:].isdigit())
    check(numbers == list(range(len(numbers))), "%s: entries numbered with a gap %s" % (menu.get("name"), numbers))
    return [int(menu.get("a%d" % i, "-1")) for i in range(len(numbers))]


def child(menu, name):
    found = [m for m in menu.findall("menu") if m.get("name") == name]
    check(len(found) == 1, "%s: %d menus named %s" % (menu.get("name"), len(found), name))
    return found[0] if found else ET.Element("menu")


def layer(l, k):
    return 7 + 422 * l + k


root = ET.parse(sys.argv[1]).getroot()
arp_tags = [int(t) for t in sys.argv[2].split(",") if t]
for menu in root.iter("menu"):
    entries(menu)

top = [m.get("name") for m in root.findall("menu")]
check(top == ["Amp", "Arpeggiator", "Effects", "Envelopes", "Filter", "LFOs", "Modulation Matrix", "Oscillator",
              "Part parameters"], "top menus %s" % top)

amp = child(root, "Amp")
for l, name in enumerate(("Layer A", "Layer B")):
    check(entries(child(amp, name)) == [layer(l, k) for k in (1, 22, 11, 23)], "Amp " + name)
check(entries(child(amp, "Layer A")) == [8, 29, 18, 30], "Amp Layer A values")

check(2651 in arp_tags, "the arpeggiator page lists no 2651")
arp = entries(child(root, "Arpeggiator"))
check(2651 not in arp, "Arpeggiator holds 2651")
check(arp == [t for t in arp_tags if t != 2651], "Arpeggiator list %s" % arp)
check(len(arp) == len(arp_tags) - 1, "Arpeggiator has %d entries for %d tags" % (len(arp), len(arp_tags)))

effects = child(root, "Effects")
for name, fixed, base in (("Common", 2506, 2335), ("Layer A", 274, 205), ("Layer B", 696, 627), ("Aux", 2505, 2404)):
    rack = child(effects, name)
    check(entries(rack) == [fixed], "Effects %s fixed entry" % name)
    for u in range(1, 5):
        unit = entries(child(rack, "FX Unit %d" % u))
        check(unit == list(range(base + 17 * (u - 1) + 1, base + 17 * (u - 1) + 17)), "Effects %s unit %d" % (name, u))
check(entries(child(child(effects, "Common"), "FX Unit 1")) == list(range(2336, 2352)), "Common unit 1")
check(entries(child(child(effects, "Aux"), "FX Unit 4")) == list(range(2456, 2472)), "Aux unit 4")

envelopes = child(root, "Envelopes")
for name in ("Layer A", "Layer B"):
    env = child(envelopes, name)
    a, f = entries(child(env, "Amp Env")), entries(child(env, "Filter Env"))
    check(len(a) == len(f), "Envelopes %s: amp and filter lists differ in size" % name)
mods = child(envelopes, "Mod Envs")
check([m.get("name") for m in mods.findall("menu")] == ["Mod Env1", "Mod Env2"], "Mod Envs menus")

for l, name in enumerate(("Layer A", "Layer B")):
    for v in entries(child(child(root, "Filter"), name)):
        check(layer(l, 0) <= v < layer(l, 422), "Filter %s holds %d" % (name, v))

check(all(1695 <= v <= 2031 for v in entries(child(root, "Modulation Matrix"))), "Modulation Matrix range")

oscillator = child(root, "Oscillator")
for l, name in enumerate(("Layer A", "Layer B")):
    osc = child(oscillator, name)
    check(entries(osc) == [layer(l, 196), layer(l, 26)], "Oscillator %s fixed entries %s" % (name, entries(osc)))
    check(entries(child(osc, "Pitch")) == [layer(l, k) for k in (6, 7, 19, 9)], "Oscillator %s Pitch" % name)
    source = entries(child(osc, "Soundsource"))
    check(2057 + 34 * l not in source and all(v >= 0 for v in source), "Oscillator %s Soundsource" % name)
    names = [m.get("name") for m in osc.findall("menu")]
    check(names[:1] == ["FM/Ring"] and names[-1:] == ["Pitch"], "Oscillator %s menus %s" % (name, names))
check(entries(child(oscillator, "Layer B"))[:2] == [625, 455], "Oscillator Layer B starts 625, 455")

part = child(root, "Part parameters")
main = entries(child(part, "Main Page"))
check(main and main[-1] == 441, "Main Page ends with 441")
check(all(v == 0 or 2 <= v <= 6 or v >= 1695 for v in main[:-1]), "Main Page range %s" % main)
vorl = entries(child(part, "Vorl"))
check(vorl and vorl[0] == 2537, "Vorl starts with 2537")

if faults:
    print("\n".join(faults))
    sys.exit(1)
print("ok")
