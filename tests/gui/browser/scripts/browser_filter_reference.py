#!/usr/bin/env python3
"""An independent model of the browser's filters, for the browser tests.

generate FOLDER COUNT
    writes FOLDER/catalog.txt (one item a line: name, folder, library and its
    attributes, tab separated, attributes as name=value pairs joined by ';'),
    FOLDER/cases.txt (level selections, match modes and search texts) and
    FOLDER/expected.txt (per case the passed names in catalog order, the counts of
    the six levels and the level selections after the widening).

rows INDEX_FILE... --search TEXT --order za
    reads the library index files the product wrote (ISO-8859-1 XML, ENTRY elements
    with NAME, PATH and ATTR children) and prints the names that pass the search
    text with every level on "All", in the given order, one a line.

The rules are written from the browser's description, not from its code: a level
passes an item outright when nothing or "All" is selected or it names no attribute;
"All Quillmont" passes factory and expansion folders; "Or" wants any selected value,
"And" all of them, "Not" none; an empty level widens the first level nothing passed
(not in "And" mode), or the nearest earlier one that is not "All" yet. The search
text is words, NOT, AND, OR and parentheses, grouped to the right without precedence.
"""
import random
import sys
import xml.etree.ElementTree as ET

LEVELS = 6


# ---- the search text ---------------------------------------------------------------------

def tokens(text):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c.isspace():
            i += 1
            continue
        if c in '()':
            out.append(c)
            i += 1
            continue
        j = i
        while j < len(text) and not text[j].isspace() and text[j] not in '()':
            j += 1
        word = text[i:j]
        upper = word.upper()
        out.append(upper if upper in ('NOT', 'AND', 'OR') else ('W', word))
        i = j
    return out


def parse(text):
    """A tree of tuples: ('term', text), ('not', x), ('group', x), ('and'|'or', a, b)."""
    toks = tokens(text)
    pos = [0]

    def peek():
        return toks[pos[0]] if pos[0] < len(toks) else None

    def expr():
        t = peek()
        if t == 'NOT':
            pos[0] += 1
            return ('not', expr())
        if t == '(':
            pos[0] += 1
            inner = expr()
            if peek() != ')':
                raise ValueError('unmatched (')
            pos[0] += 1
            node = ('group', inner)
        elif isinstance(t, tuple):
            words = []
            while isinstance(peek(), tuple):
                words.append(peek()[1])
                pos[0] += 1
            node = ('term', ' '.join(words))
        else:
            raise ValueError('unexpected %r' % (t,))
        t = peek()
        if t in ('AND', 'OR'):
            pos[0] += 1
            return (t.lower(), node, expr())
        return node

    tree = expr() if toks else None
    if pos[0] != len(toks):
        raise ValueError('trailing tokens')
    return tree


def term_matches(item, term):
    term = term.lower()
    if term in item['name'].lower():
        return True
    return any(term in value.lower() for _, value in item['attrs'])


def evaluate(node, item):
    if node is None:
        return True
    kind = node[0]
    if kind == 'term':
        return term_matches(item, node[1])
    if kind == 'not':
        return not evaluate(node[1], item)
    if kind == 'group':
        return evaluate(node[1], item)
    if kind == 'and':
        return evaluate(node[1], item) and evaluate(node[2], item)
    if kind == 'or':
        return evaluate(node[1], item) or evaluate(node[2], item)
    raise ValueError(kind)


def search_accepts(text, tree, item):
    if text == '' or text.lower() == 'search':
        return True
    if len(text) == 1:
        return item['name'][:1].lower() == text.lower()
    return evaluate(tree, item)


# ---- the levels --------------------------------------------------------------------------

def level_passes(level, item):
    name, mode, selected = level
    if not selected or selected[0] == 'All' or name == '':
        return True
    if selected[0] == 'All Quillmont' and ('/Factory/' in item['path'] or '/Cobalune/' in item['path']):
        return True
    names = [n for n, _ in item['attrs']]
    values = set()
    if name in names:
        values = {v.lower() for n, v in item['attrs'] if n.lower() == name.lower()}
    wanted = [v.lower() for v in selected]
    if mode == 0:
        return any(v in values for v in wanted)
    if mode == 1:
        return all(v in values for v in wanted)
    if mode == 2:
        return not any(v in values for v in wanted)
    return False


def run_filters(items, levels, search):
    levels = [list(level) for level in levels]
    for level in levels:
        if not level[2]:
            level[2] = ['All']
        elif any(v.lower() == 'all' for v in level[2][1:]):
            level[2] = ['All']
    text = search
    tree = None
    if text != 'Search':
        tree = parse(text.replace("'", ' ').replace('"', ' '))
    while True:
        counts = [0] * LEVELS
        passed = []
        for item in items:
            reached = True
            for index in range(LEVELS):
                if not level_passes(levels[index], item):
                    reached = False
                    break
                counts[index] += 1
            if reached and search_accepts(text, tree, item):
                passed.append(item['name'])
        if counts[LEVELS - 1] > 0:
            break
        empty = counts.index(0)
        if levels[empty][1] == 1:
            break
        widened = False
        for index in range(empty, -1, -1):
            if 'All' not in levels[index][2]:
                levels[index][2] = ['All']
                widened = True
                break
        if not widened:
            break
    return passed, counts, levels


# ---- generated catalog -------------------------------------------------------------------

ADJECTIVES = ['Warm', 'Dark', 'Bright', 'Soft', 'Glass', 'Deep', 'Airy', 'Piano', 'Lush', 'Thin']
NOUNS = ['Pad', 'Keys', 'Bass', 'Strings', 'Lead', 'Pluck', 'Choir', 'Bell', 'Organ', 'Drone']
ATTRIBUTES = {
    'Category': ['Pad', 'Keys', 'Bass', 'Strings', 'Lead', 'Synth'],
    'Type': ['Analog', 'Digital', 'Hybrid', 'Acoustic'],
    'Mood': ['Soft', 'Dark', 'Bright', 'Warm', 'Cold'],
    'Genre': ['Ambient', 'Pop', 'Techno', 'Film', 'Jazz'],
    'Author': ['Ann', 'Bo', 'Cy', 'Di'],
    'Era': ['1980s', '1990s', '2000s', '2010s'],
    'Tempo': ['Slow', 'Mid', 'Fast'],
    'Texture': ['Grainy', 'Smooth', 'Airy piano', 'Metallic'],
}
FOLDERS = ['/lib/Factory/Core', '/lib/Cobalune/Expansion', '/home/user/User/Mine', '/home/user/Shared']


def generate(folder, count):
    rng = random.Random(160)
    items = []
    for i in range(count):
        name = '%s %s %04d' % (rng.choice(ADJECTIVES), rng.choice(NOUNS), i)
        path = rng.choice(FOLDERS)
        library = path.rsplit('/', 1)[1]
        attrs = [('Library', library)]
        for attribute, values in ATTRIBUTES.items():
            if rng.random() < 0.85:
                attrs.append((attribute, rng.choice(values)))
                # Some items carry a second value of one attribute.
                if attribute == 'Mood' and rng.random() < 0.3:
                    second = rng.choice(values)
                    if (attribute, second) not in attrs:
                        attrs.append((attribute, second))
        items.append({'name': name, 'path': path, 'library': library, 'attrs': attrs})

    def level(name='', mode=0, values=None):
        return (name, mode, list(values or []))

    none = [level() for _ in range(LEVELS)]
    cases = []

    def case(levels, search='Search'):
        full = list(levels) + [level() for _ in range(LEVELS - len(levels))]
        cases.append((full, search))

    case(none)
    case(none, 'warm AND pad')
    case(none, 'warm AND (pad OR strings)')
    case(none, 'NOT piano')
    case(none, 'k')
    case(none, "'warm pad'")
    case(none, 'dark OR bright AND NOT jazz')
    case(none, 'NOT (soft OR cold) AND keys')
    case([level('Library', 0, ['All Quillmont'])])
    case([level('Library', 0, ['All Quillmont']), level('Category', 0, ['Pad', 'Keys'])], 'glass')
    case([level(), level('Category', 1, ['Pad', 'Keys'])])
    case([level(), level('Mood', 1, ['Soft', 'Dark'])])
    case([level(), level('Mood', 2, ['Soft', 'Dark']), level('Genre', 0, ['Ambient'])])
    case([level(), level('Category', 0, ['Pad']), level('Type', 0, ['NoSuchType'])])
    case([level(), level('Category', 0, ['NoSuchCategory']), level('Type', 0, ['NoSuchType'])])
    case([level(), level('Category', 1, ['NoSuchCategory'])])
    case([level(), level('Category', 0, ['pad']), level('Mood', 0, ['WARM', 'cold']),
          level('Author', 2, ['Ann']), level('Era', 0, ['1980s', '1990s'])], 'NOT deep')
    case([level(), level('Category', 0, ['Pad']), level('Mood', 0, ['Soft']), level('Era', 1, ['1980s', '2010s'])])
    case([level(), level(), level(), level(), level(), level('Tempo', 0, ['Slow'])], 'airy')
    case([level(), level('category', 0, ['Pad'])])

    with open(folder + '/catalog.txt', 'w', encoding='latin-1') as out:
        for item in items:
            pairs = ';'.join('%s=%s' % pair for pair in item['attrs'])
            out.write('%s\t%s\t%s\t%s\n' % (item['name'], item['path'], item['library'], pairs))
    with open(folder + '/cases.txt', 'w', encoding='latin-1') as out, \
            open(folder + '/expected.txt', 'w', encoding='latin-1') as expected:
        for levels, search in cases:
            out.write('CASE\n')
            for name, mode, values in levels:
                out.write('L\t%s\t%d\t%s\n' % (name, mode, '|'.join(values)))
            out.write('S\t%s\n' % search)
            passed, counts, after = run_filters(items, levels, search)
            expected.write('CASE\n')
            expected.write('P\t%s\n' % '|'.join(passed))
            expected.write('C\t%s\n' % ' '.join(str(c) for c in counts))
            for name, mode, values in after:
                expected.write('V\t%s\n' % '|'.join(values))


# ---- rows from index files ---------------------------------------------------------------

def read_index(path):
    items = []
    root = ET.parse(path).getroot()
    for entry in root.iter('ENTRY'):
        attrs = [(a.get('NAME', ''), a.get('VALUE', '')) for a in entry.findall('ATTR')]
        items.append({'name': entry.get('NAME', ''), 'path': entry.get('PATH', ''), 'attrs': attrs})
    return items


def rows(paths, search, order):
    items = []
    for path in paths:
        items.extend(read_index(path))
    passed, _, _ = run_filters(items, [('', 0, []) for _ in range(LEVELS)], search)
    names = sorted(passed, key=lambda n: n.lower(), reverse=(order == 'za'))
    for name in names:
        print(name)


def main():
    if sys.argv[1] == 'generate':
        generate(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == 'rows':
        args = sys.argv[2:]
        search = args[args.index('--search') + 1]
        order = args[args.index('--order') + 1]
        paths = [a for i, a in enumerate(args) if not a.startswith('--')
                 and (i == 0 or not args[i - 1].startswith('--'))]
        rows(paths, search, order)
    else:
        raise SystemExit('unknown command')


if __name__ == '__main__':
    main()
