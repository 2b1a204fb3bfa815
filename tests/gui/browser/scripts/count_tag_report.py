#!/usr/bin/env python3
"""Checks the summary of a tag report against the library index it was made from.
For every item with a "Category", each of the named types the item holds counts once
for its category, and each value of those types once. Every such count must stand in
the report's summary block of that category, line by line ("%4d    name").

usage: count_tag_report.py INDEX REPORT TYPE...
"""
import collections
import re
import sys
import xml.etree.ElementTree as ET


def summary_blocks(text):
    blocks = {}
    for block in re.split(r' Summary Statistics for Category ', text)[1:]:
        category, _, body = block.partition(': \n')
        types_part, _, values_part = body.partition('   Values:\n')
        parse = lambda part: [(int(m.group(1)), m.group(2))
                              for m in re.finditer(r'^ {7}([ \d]{4}) {4}(.*)$', part, re.M)]
        blocks[category] = (parse(types_part), parse(values_part.split(' ====')[0]))
    return blocks


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    index, report, names = sys.argv[1], sys.argv[2], set(sys.argv[3:])
    types = collections.defaultdict(collections.Counter)
    values = collections.defaultdict(collections.Counter)
    for entry in ET.parse(index).getroot().iter('ENTRY'):
        attrs = [(a.get('NAME'), a.get('VALUE')) for a in entry.findall('ATTR')]
        categories = [v for n, v in attrs if n == 'Category']
        if not categories:
            continue
        for name in set(n for n, _ in attrs if n in names):
            types[categories[0]][name] += 1
        for value in set(v for n, v in attrs if n in names):
            values[categories[0]][value] += 1
    blocks = summary_blocks(open(report, encoding='latin-1').read())
    failed = False
    for category in types:
        if category not in blocks:
            print('no summary for category', category)
            failed = True
            continue
        got_types = [(c, n) for c, n in blocks[category][0] if n in names]
        got_values = [(c, v) for c, v in blocks[category][1] if v in values[category]]
        want_types = sorted((c, n) for n, c in types[category].items())
        want_values = sorted((c, v) for v, c in values[category].items())
        if sorted(got_types) != want_types or sorted(got_values) != want_values:
            print(category, 'types', sorted(got_types), 'expected', want_types)
            print(category, 'values', sorted(got_values), 'expected', want_values)
            failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
