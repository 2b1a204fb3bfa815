#!/usr/bin/env python3
"""Packed-folder archives (".db" and kin), written and read independently of the C++ code.

An archive is a text table of contents followed by a data area:

    <FileSystem>
    <DIR name="Sounds">
    <FILE name="c3.wav" offset="0" size="1234"/>
    </DIR>
    </FileSystem>
    ...data bytes, back to back...

Every line ends with one line feed. Names are escaped with numeric character
references for < > & " ' CR LF. OFFSET counts from the start of the data area,
which begins right after the line feed of "</FileSystem>".

Commands:
  pack SOURCE_FOLDER ARCHIVE          pack a folder tree (entries sorted ignoring case)
  list ARCHIVE                        print "kind path offset size" per entry (absolute offsets)
  cat ARCHIVE ENTRY_PATH              write an entry's bytes to standard output
  large ARCHIVE COUNT [FOLDERS]       an archive of COUNT small files spread over FOLDERS folders
  link LINK_FILE STORED_TARGET        write a link file holding <SYMLINK target="..." />
  tree ARCHIVE JSON                   pack a tree given as JSON: {"name": "text" | {...}}

The module functions (escape_name, build_archive, read_archive, write_link_file)
are meant to be imported by tests and other tools.
"""
import json
import os
import sys
import xml.etree.ElementTree as ET

ESCAPED = '<>&"\'\r\n'


def escape_name(name):
    """Attribute escaping of the archive writer: numeric references for the seven characters."""
    return ''.join('&#%d;' % ord(c) if c in ESCAPED else c for c in name)


def build_archive(tree):
    """tree: list of (name, value) in table order; value is bytes (a file) or a list (a folder).
    Returns the archive's bytes."""
    lines = [b'<FileSystem>']
    data = bytearray()

    def walk(entries):
        for name, value in entries:
            esc = escape_name(name).encode('utf-8', 'surrogateescape')
            if isinstance(value, (bytes, bytearray)):
                lines.append(b'<FILE name="' + esc + b'" offset="' + str(len(data)).encode() +
                             b'" size="' + str(len(value)).encode() + b'"/>')
                data.extend(value)
            else:
                lines.append(b'<DIR name="' + esc + b'">')
                walk(value)
                lines.append(b'</DIR>')

    walk(tree)
    lines.append(b'</FileSystem>')
    return b''.join(l + b'\n' for l in lines) + bytes(data)


def tree_from_folder(folder):
    entries = []
    names = [n for n in os.listdir(folder) if not n.startswith('.') and not n.endswith('.toc')]
    for name in sorted(names, key=lambda n: n.lower()):
        full = os.path.join(folder, name)
        if os.path.isdir(full):
            entries.append((name, tree_from_folder(full)))
        else:
            with open(full, 'rb') as f:
                entries.append((name, f.read()))
    return entries


def tree_from_json(obj):
    entries = []
    for name, value in obj.items():
        if isinstance(value, dict):
            entries.append((name, tree_from_json(value)))
        else:
            entries.append((name, value.encode('utf-8')))
    return entries


def read_archive(path):
    """Returns (data_start, entries) with entries a list of (kind, path, absolute_offset, size);
    kind is 'DIR' or 'FILE'. Raises ValueError when the file is not an archive."""
    with open(path, 'rb') as f:
        blob = f.read()
    pos = 0
    table = []
    while True:
        end = blob.find(b'\n', pos)
        if end < 0:
            raise ValueError('no </FileSystem> line')
        line = blob[pos:end]
        pos = end + 1
        table.append(line)
        if line == b'</FileSystem>':
            break
    data_start = pos
    root = ET.fromstring(b''.join(table).decode('latin-1'))
    if root.tag != 'FileSystem':
        raise ValueError('first element is not FileSystem')
    out = []

    def walk(element, prefix):
        for child in element:
            name = child.get('name')
            full = prefix + name
            if child.tag == 'DIR':
                out.append(('DIR', full, 0, 0))
                walk(child, full + '/')
            else:
                out.append(('FILE', full, data_start + int(child.get('offset')), int(child.get('size'))))

    walk(root, '')
    return data_start, out


def write_link_file(link_path, stored_target):
    with open(link_path, 'wb') as f:
        f.write(b'<SYMLINK target="' + stored_target.encode('utf-8') + b'" />')


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    cmd = argv[1]
    if cmd == 'pack' and len(argv) == 4:
        with open(argv[3], 'wb') as f:
            f.write(build_archive(tree_from_folder(argv[2])))
    elif cmd == 'tree' and len(argv) == 4:
        with open(argv[3], 'wb') as f:
            f.write(build_archive(tree_from_json(json.loads(argv[2] if argv[2].startswith('{') else open(argv[2]).read()))))
    elif cmd == 'list' and len(argv) == 3:
        _, entries = read_archive(argv[2])
        for kind, p, off, size in entries:
            sys.stdout.buffer.write(('%s\t%s\t%d\t%d\n' % (kind, p, off, size)).encode('latin-1'))
    elif cmd == 'cat' and len(argv) == 4:
        _, entries = read_archive(argv[2])
        for kind, p, off, size in entries:
            if kind == 'FILE' and p == argv[3]:
                with open(argv[2], 'rb') as f:
                    f.seek(off)
                    sys.stdout.buffer.write(f.read(size))
                return 0
        return 1
    elif cmd == 'large' and len(argv) in (4, 5):
        count = int(argv[3])
        folders = int(argv[4]) if len(argv) == 5 else 1
        per = (count + folders - 1) // folders
        tree = []
        n = 0
        for d in range(folders):
            files = []
            for i in range(per):
                if n == count:
                    break
                files.append(('file%06d.txt' % n, b'%d\n' % n))
                n += 1
            tree.append(('folder%03d' % d, files))
        with open(argv[2], 'wb') as f:
            f.write(build_archive(tree))
    elif cmd == 'link' and len(argv) == 4:
        write_link_file(argv[2], argv[3])
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
