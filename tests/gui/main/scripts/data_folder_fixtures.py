#!/usr/bin/env python3
"""Folder trees, links and multi files for the data-folder link and default-multi tests.

  tree ROOT                  ROOT/Holder/MORVA/Brastel/Soundsources (a valid data
                             folder inside a holder) and ROOT/Empty (no data folder)
  link PATH TARGET           PATH becomes a symbolic link to TARGET
  dangling PATH              PATH becomes a link to a place that does not exist
  loop PATH                  PATH becomes a link to itself
  folder PATH                PATH becomes a real, empty folder
  multi PATH VERSION         a multi file whose root element carries vers="VERSION";
                             VERSION "-" writes none
"""
import os
import sys


def replace(path):
    if os.path.islink(path) or os.path.isfile(path):
        os.unlink(path)
    os.makedirs(os.path.dirname(path), exist_ok=True)


def main(argv):
    command, path = argv[1], argv[2]
    if command == "tree":
        os.makedirs(os.path.join(path, "Holder", "MORVA", "Brastel", "Soundsources"), exist_ok=True)
        os.makedirs(os.path.join(path, "Empty"), exist_ok=True)
    elif command == "link":
        replace(path)
        os.symlink(argv[3], path)
    elif command == "dangling":
        replace(path)
        os.symlink(path + ".nowhere", path)
    elif command == "loop":
        replace(path)
        os.symlink(os.path.basename(path), path)
    elif command == "folder":
        replace(path)
        os.makedirs(path, exist_ok=True)
    elif command == "multi":
        os.makedirs(os.path.dirname(path), exist_ok=True)
        version = argv[3]
        attribute = "" if version == "-" else ' vers="%s"' % version
        with open(path, "w", encoding="iso-8859-1") as out:
            out.write("<DadudOzuduv%s >\n<ENTRYDESCR  name=\"default\"  library=\"\" >\n</ENTRYDESCR>\n"
                      "</DadudOzuduv>\n" % attribute)
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
