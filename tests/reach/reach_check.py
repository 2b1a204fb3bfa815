#!/usr/bin/env python3
"""Checks that the module pulls in every object file of the product libraries.

Relinks the module with GNU ld and a link map, reads from the map's first
section ("Archive member included to satisfy reference by file (symbol)") which
members of which archives the linker took, and compares them with every member
of every product library in the build. A member that the module does not pull in
must be named in the allow-list beside this script with its reason; a name in the
allow-list that the module does pull in is stale and fails the check as well, so
that wiring a file in also takes it off the list.

Usage: reach_check.py BUILD_DIR MODULE_TARGET ALLOW_LIST [--map FILE]
  --map FILE  read this map instead of relinking (as the linker wrote it)
"""
import os
import tempfile
import shutil
import re
import subprocess
import sys

# Archives that are not part of the product: test and fuzz support.
NOT_PRODUCT = {"libbrastel_testsupport.a", "libbrastel_fuzzsupport.a"}


def included_members(map_text):
    """(archive file name, member) pairs from a GNU ld map's first section."""
    end = map_text.find("\nDiscarded input sections")
    if end < 0:
        end = map_text.find("\nMemory Configuration")
    if not map_text.startswith("Archive member included") or end < 0:
        raise ValueError("not a GNU ld link map")
    pairs = set()
    for m in re.finditer(r"^(\S+\.a)\(([^)\s]+)\)", map_text[:end], re.M):
        pairs.add((os.path.basename(m.group(1)), m.group(2)))
    return pairs


def product_members(build):
    """{archive: [members]} for every product library archive below BUILD."""
    result = {}
    for root, dirs, files in os.walk(build):
        dirs[:] = [d for d in dirs if d not in ("CMakeFiles", "Testing", "fuzz")]
        for f in files:
            if f.startswith("libbrastel_") and f.endswith(".a") and f not in NOT_PRODUCT:
                out = subprocess.run(["ar", "t", os.path.join(root, f)], check=True,
                                     capture_output=True, text=True).stdout
                result[f] = out.split()
    return result


def entry_name(archive, member):
    """'brastel_models/EzPhaser.cpp' for libbrastel_models.a(EzPhaser.cpp.o)."""
    return archive[3:-2] + "/" + re.sub(r"\.o$", "", member)


def read_allow_list(path):
    """{name: reason}; lines are 'library/File.cpp  reason', '#' starts a comment."""
    allowed = {}
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split(None, 1)
            if len(parts) < 2:
                raise ValueError(f"{path}:{n}: '{parts[0]}' gives no reason")
            allowed[parts[0]] = parts[1]
    return allowed


def relink_with_map(build, target, map_path):
    """Runs the module's own link command again with GNU ld writing a map."""
    cmds = subprocess.run(["ninja", "-C", build, "-t", "commands", target], check=True,
                          capture_output=True, text=True).stdout.strip().splitlines()
    link = cmds[-1]
    link = re.sub(r"^: && ", "", link)
    link = link.split(" && cd ")[0].split(" && :")[0]
    out = os.path.join(os.path.dirname(map_path), "module-reach.so")
    link = re.sub(r" -o \S+", " -o " + out, link, count=1)
    link += f" -fuse-ld=bfd -Wl,-Map={map_path}"
    subprocess.run(link, shell=True, check=True, cwd=build)
    os.remove(out)


def main(argv):
    args = argv[1:]
    map_path = None
    if "--map" in args:
        i = args.index("--map")
        map_path = args[i + 1]
        del args[i:i + 2]
    if len(args) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    build, target, allow_path = args
    build = os.path.abspath(build)
    if map_path is None:
        # A folder of this run's own: runs side by side on one build folder (the flake
        # hunt's) would otherwise read each other's half-written map.
        scratch = tempfile.mkdtemp(prefix="module-reach-")
        try:
            map_path = os.path.join(scratch, "module-reach.map")
            relink_with_map(build, target, map_path)
            with open(map_path, encoding="latin-1") as f:
                pulled = included_members(f.read())
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
    else:
        with open(map_path, encoding="latin-1") as f:
            pulled = included_members(f.read())
    allowed = read_allow_list(allow_path)

    unreached, stale = [], []
    for archive, members in sorted(product_members(build).items()):
        for member in members:
            name = entry_name(archive, member)
            if (archive, member) in pulled:
                if name in allowed:
                    stale.append(name)
            elif name not in allowed:
                unreached.append(name)
    known = {entry_name(a, m) for a, ms in product_members(build).items() for m in ms}
    unknown = sorted(n for n in allowed if n not in known)

    for name in unreached:
        print(f"not in the module: {name}")
    for name in stale:
        print(f"in the module but on the allow-list: {name}")
    for name in unknown:
        print(f"on the allow-list but no such object: {name}")
    if unreached or stale or unknown:
        print(f"reach check failed: {len(unreached)} not in the module, {len(stale)} stale,"
              f" {len(unknown)} unknown (allow-list: {allow_path})")
        return 1
    print(f"reach check passed: {len(pulled)} members in the module, {len(allowed)} allowed out")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
