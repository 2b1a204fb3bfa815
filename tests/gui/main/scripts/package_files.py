#!/usr/bin/env python3
"""Writes ".brastel" packages with the independent packed-folder writer
(tools/dbarchive.py) and checks what an install left on disk.

Usage:
  package_files.py make KIND OUT [NAME=SOURCE ...]
      KIND library     Patches/ and Multis/ entries, "library.dat"
           sharing     the same without "library.dat"
           quickshare  Multis/<package name>.mlt_brs and "containsQuickShareData.dat"
           empty       an archive with no files (one empty folder)
           counts      2 multis, 3 sound sources (Soundsources/<n>/<n>/<n>.zmap plus a
                       sample), 1 preset below Presets/, 1 MIDI learn template
           hostile     one good patch beside entries named "../", "/", a folder "..",
                       and a link file entry
           abslink     one good patch beside a link file with an absolute target
           leavinglink one good patch beside a link file that climbs out of Patches/
           goodlink    one good patch beside a link file standing for it
      NAME=SOURCE      the bytes of SOURCE stored as Patches/NAME or Multis/NAME (by
                       its extension: prt_* or mlt_*)
  package_files.py check ARCHIVE PREFIX FOLDER
      Every file entry below PREFIX whose path stays inside (no "", ".", ".." part, no
      link file other than one whose relative target stays below PREFIX) must be in
      FOLDER at its relative path with the same bytes, and FOLDER holds no other file. Prints one line per problem; exit 1 when there is one.
  package_files.py packed ARCHIVE PREFIX DBFILE
      The same for a sound source's packed data archive DBFILE.
  package_files.py outside FOLDER
      Prints every file below FOLDER (python's own listing), one per line.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', '..', 'tools'))
from dbarchive import build_archive, read_archive  # noqa: E402

LINK = b'<SYMLINK target="../../../../../../../../../../etc/hostname" />'
ABSOLUTE_LINK = b'<SYMLINK target="/etc/hostname" />'


def item_entries(pairs):
    patches, multis = [], []
    for pair in pairs:
        name, _, source = pair.partition('=')
        with open(source, 'rb') as f:
            data = f.read()
        (multis if name.split('.')[-1].startswith('mlt_') else patches).append((name, data))
    return patches, multis


def make(kind, out, pairs):
    package = os.path.splitext(os.path.basename(out))[0]
    patches, multis = item_entries(pairs)
    tree = []
    if kind in ('library', 'sharing'):
        if multis:
            tree.append(('Multis', multis))
        if patches:
            tree.append(('Patches', patches))
        if kind == 'library':
            tree.append(('library.dat', b''))
    elif kind == 'quickshare':
        data = multis[0][1] if multis else b''
        tree = [('Multis', [(package + '.mlt_brs', data)]), ('containsQuickShareData.dat', b'')]
    elif kind == 'empty':
        tree = [('Patches', [])]
    elif kind == 'counts':
        sources = []
        for n in ('Bell', 'Choir', 'Drone'):
            sources.append((n, [(n, [(n + '.zmap', b'<ZONEMAP/>'), ('a.wav', b'RIFF' + n.encode())])]))
        tree = [('Multis', [('One.mlt_brs', b'<MULTI/>'), ('Two.mlt_brs', b'<MULTI/>')]),
                ('Soundsources', sources),
                ('Presets', [('Effects', [('Warm.fxp_qdx', b'<PRESET/>')])]),
                ('Pads.midiLrn', b'<LEARNS/>')]
    elif kind == 'hostile':
        good = patches[0] if patches else ('Good.prt_brs', b'<PATCH/>')
        tree = [('Patches', [good,
                             ('../Escaped.prt_brs', b'<PATCH escaped="1"/>'),
                             ('/tmp/Absolute.prt_brs', b'<PATCH absolute="1"/>'),
                             ('..', [('Climbed.prt_brs', b'<PATCH climbed="1"/>')]),
                             ('Linked.prt_brs', LINK)])]
    elif kind in ('abslink', 'leavinglink', 'goodlink'):
        good = patches[0] if patches else ('Good.prt_brs', b'<PATCH/>')
        link = {'abslink': ABSOLUTE_LINK, 'leavinglink': LINK,
                'goodlink': b'<SYMLINK target="../' + good[0].encode() + b'" />'}[kind]
        tree = [('Patches', [good, ('Alias.prt_brs', link)])]
    else:
        raise SystemExit('unknown kind ' + kind)
    with open(out, 'wb') as f:
        f.write(build_archive(tree))


def contained(path):
    parts = path.split('/')
    return all(p not in ('', '.', '..') for p in parts) and not path.startswith('/')


def link_inside(relative, data):
    """Whether a link file's target, read from the link's own place, stays below its folder."""
    text = data.decode('latin-1')
    head, tail = '<SYMLINK target="', '" />'
    if not (text.startswith(head) and text.endswith(tail)):
        return False
    stored = text[len(head):-len(tail)]
    if not stored.startswith('../'):
        return False
    target = os.path.normpath(os.path.join(os.path.dirname(relative), stored[3:]))
    return not target.startswith('..') and not os.path.isabs(target) and target != '.'


def expected_files(archive, prefix):
    _, entries = read_archive(archive)
    with open(archive, 'rb') as f:
        blob = f.read()
    out = {}
    for kind, path, offset, size in entries:
        if kind != 'FILE' or not path.startswith(prefix + '/'):
            continue
        relative = path[len(prefix) + 1:]
        data = blob[offset:offset + size]
        if contained(relative) and (not data.startswith(b'<SYMLINK') or link_inside(relative, data)):
            out[relative] = data
    return out


def folder_files(folder):
    """The files below folder, without the index files the product writes beside its items."""
    out = {}
    for base, _, names in os.walk(folder):
        for name in names:
            if name.endswith('.index'):
                continue
            full = os.path.join(base, name)
            with open(full, 'rb') as f:
                out[os.path.relpath(full, folder)] = f.read()
    return out


def compare(expected, found):
    problems = []
    for path, data in sorted(expected.items()):
        if path not in found:
            problems.append('missing ' + path)
        elif found[path] != data:
            problems.append('bytes differ: ' + path)
    problems.extend('unexpected ' + p for p in sorted(set(found) - set(expected)))
    return problems


def archive_files(archive):
    _, entries = read_archive(archive)
    with open(archive, 'rb') as f:
        blob = f.read()
    return {p: blob[o:o + s] for k, p, o, s in entries if k == 'FILE'}


def main(argv):
    if len(argv) >= 4 and argv[1] == 'make':
        make(argv[2], argv[3], argv[4:])
        return 0
    if len(argv) == 5 and argv[1] in ('check', 'packed'):
        expected = expected_files(argv[2], argv[3])
        found = folder_files(argv[4]) if argv[1] == 'check' else archive_files(argv[4])
        problems = compare(expected, found)
        for p in problems:
            print(p)
        return 1 if problems else 0
    if len(argv) == 3 and argv[1] == 'outside':
        for path in sorted(folder_files(argv[2])):
            print(path)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
