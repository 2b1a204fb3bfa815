#!/usr/bin/env python3
"""Checks a sound-source use report against the patch files it covers.

Usage: check_ss_use_report.py REPORT PATCH_FILE...

The sound sources are those of the fixture library of layer_sources.py. Each patch
file is read as XML: the names of its "OSC" and "MS_IM_*" elements that carry both a
library and a name, in document order and each once, that are sources of the
library. A patch that uses any gets the line
    "NAME" uses SSs:     SOURCE,   SOURCE,
(NAME its file name without the extension); the count section gives every source
as "%2d "NAME"" with the number of patches that use it, the larger counts first.
Prints the differences; exits 1 when there are any.
"""
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', '..',
                                'tools', 'fixtures'))
from layer_sources import INSTRUMENTS  # noqa: E402

COUNT_HEADING = '******* Count of how many patches use each soundsource ********'


def used_sources(path, sources):
    names = []
    for element in ET.parse(path).getroot().iter():
        if element.tag == 'OSC' or element.tag.startswith('MS_IM_'):
            library = element.get('library', '')
            name = element.get('name', '')
            if library and name and name not in names:
                names.append(name)
    return [n for n in names if n in sources]


def main():
    report_path, patches = sys.argv[1], sys.argv[2:]
    sources = [name for name, _ in INSTRUMENTS]
    with open(report_path, encoding='latin-1') as f:
        text = f.read()
    if COUNT_HEADING not in text:
        print('no count section')
        return 1
    uses, counts = text.split(COUNT_HEADING, 1)
    errors = []

    expected_lines = set()
    tally = {name: 0 for name in sources}
    for path in patches:
        used = used_sources(path, sources)
        for name in used:
            tally[name] += 1
        if used:
            title = os.path.splitext(os.path.basename(path))[0]
            expected_lines.add('"%s" uses SSs:  ' % title + ''.join('   %s,' % n for n in used))
    got_lines = {line for line in uses.split('\n') if ' uses SSs:' in line}
    if got_lines != expected_lines:
        errors.append('patch lines: %r, expected %r' % (sorted(got_lines), sorted(expected_lines)))
    if not any(tally.values()):
        errors.append('the fixture patches use no source of the library')

    got_counts = [line for line in counts.split('\n') if line.strip()]
    expected_counts = {'%2d "%s"' % (tally[name], name) for name in sources}
    if set(got_counts) != expected_counts or len(got_counts) != len(expected_counts):
        errors.append('counts: %r, expected %r' % (got_counts, sorted(expected_counts)))
    values = [int(line.split('"')[0]) for line in got_counts]
    if values != sorted(values, reverse=True):
        errors.append('counts not in descending order: %r' % values)

    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
