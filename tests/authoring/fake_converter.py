#!/usr/bin/env python3
# A stand-in for the outside EXS converter in the authoring tests. It honours
# only the converter's contract: called with two arguments (the EXS file and
# the output folder), it makes the output folder and inside it a folder named
# like the EXS file without extension, holding one symbolic link per zone.
# It reads no EXS data: the "EXS file" the tests hand it is a manifest whose
# lines say what to write:
#   link NAME TARGET     a symbolic link NAME -> TARGET
#   file NAME            a regular file NAME instead of a link
#   text NAME            a text file NAME (the converter's own notes)
#   mode none            make no output folder at all
#   mode hang            sleep far past any timeout before writing
#   record PATH          write the arguments received to PATH, NUL-separated
#   count PATH           append one line (the EXS file) to PATH per run
# Fields are separated by a tab.
import os
import sys
import time


def main():
    args = sys.argv[1:]
    if len(args) != 2:
        return 64
    exs, output = args
    with open(exs, 'rb') as f:
        lines = f.read().decode('utf-8', 'surrogateescape').splitlines()
    entries = [line.split('\t') for line in lines if line.strip()]
    for entry in entries:
        if entry[0] == 'record':
            with open(entry[1], 'wb') as out:
                out.write(b'\0'.join(os.fsencode(a) for a in sys.argv))
        if entry[0] == 'count':
            with open(entry[1], 'ab') as out:
                out.write(os.fsencode(exs) + b'\n')
    modes = [entry[1] for entry in entries if entry[0] == 'mode']
    if 'hang' in modes:
        time.sleep(3600)
    if 'none' in modes:
        return 0
    stem = os.path.splitext(os.path.basename(exs))[0]
    folder = os.path.join(output, stem)
    os.makedirs(folder)
    for entry in entries:
        if entry[0] == 'link':
            os.symlink(entry[2], os.path.join(folder, entry[1]))
        elif entry[0] in ('file', 'text'):
            with open(os.path.join(folder, entry[1]), 'w') as out:
                out.write('zone\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())
