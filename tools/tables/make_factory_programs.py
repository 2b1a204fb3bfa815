#!/usr/bin/env python3
"""Writes master/FactoryPrograms.cpp: the factory program list of a part.

python3 standard library only. Run from the source root:
    python3 tools/tables/make_factory_programs.py > master/FactoryPrograms.cpp

The list has 128 records. Rule:
- eleven categories, each opened by a heading record " --- <category> ---";
  the first record is the first heading;
- the 113 programs are spread over the categories in order, as evenly as
  possible (the first categories take the remainder, one each), and are
  named "<category> <n>" with n counting from 1 within the category;
- the last four records are named "unused".
"""

CATEGORIES = ["Keys", "Pads", "Leads", "Basses", "Strings", "Brass", "Plucks", "Bells", "Organs",
              "Textures", "Drums"]
RECORDS = 128
UNUSED = 4


def records():
    programs = RECORDS - UNUSED - len(CATEGORIES)
    base, extra = divmod(programs, len(CATEGORIES))
    out = []
    for i, name in enumerate(CATEGORIES):
        out.append(" --- %s ---" % name)
        for n in range(base + (1 if i < extra else 0)):
            out.append("%s %d" % (name, n + 1))
    out += ["unused"] * UNUSED
    assert len(out) == RECORDS
    return out


def main():
    print("// Written by tools/tables/make_factory_programs.py; do not edit.")
    print('#include "FactoryPrograms.h"')
    print()
    print("const char* const kFactoryProgramNames[kFactoryProgramCount] = {")
    for name in records():
        print('    "%s",' % name)
    print("};")


if __name__ == "__main__":
    main()
