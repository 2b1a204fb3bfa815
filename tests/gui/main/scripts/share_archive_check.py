#!/usr/bin/env python3
"""Reads a share archive with the independent packed-folder reader (tools/dbarchive.py)
and compares it with its sources.

Usage: share_archive_check.py ARCHIVE CHECK...
  CHECK is one of
    file:ENTRY=SOURCE     the entry exists and holds the bytes of the file SOURCE
    tree:PREFIX=FOLDER    every file below FOLDER is the entry PREFIX/<relative path>
                          with the same bytes, and no other file lies below PREFIX
    packed:PREFIX=ARCHIVE the same for the files of the packed-folder ARCHIVE
    empty:ENTRY           the entry is a file of zero length
    absent:ENTRY          no entry of that path, and none below it
    nofiles:PREFIX        no file below PREFIX (the folder itself may be there)
    xml:ENTRY             the entry is well-formed XML to xmllint
Prints one line per problem; exit 0 when there is none.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', '..', 'tools'))
from dbarchive import read_archive  # noqa: E402


def compare(files, entry, source, problems):
    """The entry holds the bytes of the file source."""
    with open(source, 'rb') as f:
        expected = f.read()
    if entry not in files:
        problems.append('missing ' + entry)
    elif files[entry] != expected:
        problems.append('bytes differ: ' + entry)


def archive_contents(path):
    """The archive's files (path -> bytes) and its folder paths."""
    _, entries = read_archive(path)
    with open(path, 'rb') as f:
        blob = f.read()
    files = {}
    folders = set()
    for kind, entry, offset, size in entries:
        if kind == 'FILE':
            files[entry] = blob[offset:offset + size]
        else:
            folders.add(entry)
    return files, folders


def compare_prefix(files, prefix, expected, problems):
    """Exactly the files of expected (relative path -> bytes) lie below prefix."""
    for relative, content in sorted(expected.items()):
        entry = prefix + '/' + relative
        if entry not in files:
            problems.append('missing ' + entry)
        elif files[entry] != content:
            problems.append('bytes differ: ' + entry)
    seen = set(prefix + '/' + relative for relative in expected)
    extra = [p for p in files if p.startswith(prefix + '/') and p not in seen]
    problems.extend('unexpected ' + p for p in sorted(extra))


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    files, folders = archive_contents(argv[1])
    problems = []
    for check in argv[2:]:
        kind, _, rest = check.partition(':')
        if kind == 'file':
            entry, _, source = rest.partition('=')
            compare(files, entry, source, problems)
        elif kind == 'tree':
            prefix, _, folder = rest.partition('=')
            expected = {}
            for base, _, names in os.walk(folder):
                for name in names:
                    full = os.path.join(base, name)
                    with open(full, 'rb') as f:
                        expected[os.path.relpath(full, folder)] = f.read()
            compare_prefix(files, prefix, expected, problems)
        elif kind == 'packed':
            prefix, _, inner = rest.partition('=')
            compare_prefix(files, prefix, archive_contents(inner)[0], problems)
        elif kind == 'empty':
            if rest not in files:
                problems.append('missing ' + rest)
            elif files[rest]:
                problems.append('not empty: ' + rest)
        elif kind == 'absent':
            if rest in files or rest in folders or any(p.startswith(rest + '/') for p in files):
                problems.append('present: ' + rest)
        elif kind == 'xml':
            if rest not in files:
                problems.append('missing ' + rest)
            else:
                run = subprocess.run(['xmllint', '--noout', '-'], input=files[rest], capture_output=True)
                if run.returncode != 0:
                    problems.append('not XML: %s: %s' % (rest, run.stderr.decode('latin-1').strip()))
        elif kind == 'nofiles':
            problems.extend('unexpected ' + p for p in sorted(files) if p.startswith(rest + '/'))
        else:
            problems.append('unknown check ' + check)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
