#!/usr/bin/env python3
"""Writes the files a standalone host leaves for a quick share, one temporary
folder per case under the root given:

  empty           an empty sps_temp_path.txt
  exact           a path of exactly 1023 bytes
  long            a path of 5000 bytes (only the first 1023 count)
  spaces          a path with spaces in its folder and file names
  link            sps_temp_path.txt is a symbolic link to a readable file
  missing         no file at all
  open-folder     a good file in a folder others may enter (mode 0755)
  folder-instead  sps_temp_path.txt is a folder

Every folder but open-folder has mode 0700, as the user's own temporary
folder has.
"""
import os
import sys

NAME = "sps_temp_path.txt"


def folder(root, name, mode=0o700):
    path = os.path.join(root, name)
    os.makedirs(path, exist_ok=True)
    os.chmod(path, mode)
    return path


def write(path, data):
    with open(os.path.join(path, NAME), "wb") as f:
        f.write(data)


def path_of_length(n):
    # "/Users/someone/Music/…/x.brastel" grown to n bytes with path components.
    head = b"/home/player/Music/Quick Shares/"
    tail = b"/share.brastel"
    middle = b""
    part = 0
    while len(head) + len(middle) + len(tail) < n:
        middle += b"folder%04d/" % part
        part += 1
    text = head + middle + tail
    return text[:n] if len(text) >= n else text


def main():
    root = sys.argv[1]
    os.makedirs(root, exist_ok=True)

    write(folder(root, "empty"), b"")

    exact = path_of_length(1023)
    assert len(exact) == 1023
    write(folder(root, "exact"), exact)

    long_path = path_of_length(5000)
    assert len(long_path) == 5000
    write(folder(root, "long"), long_path)

    write(folder(root, "spaces"), b"/home/player/My Quick Shares/Evening Set 2.brastel")

    linked = folder(root, "link")
    target = os.path.join(root, "link-target.txt")
    with open(target, "wb") as f:
        f.write(b"/home/player/elsewhere.brastel")
    os.symlink(target, os.path.join(linked, NAME))

    folder(root, "missing")

    write(folder(root, "open-folder", 0o755), b"/home/player/Open/share.brastel")

    os.makedirs(os.path.join(folder(root, "folder-instead"), NAME), exist_ok=True)


if __name__ == "__main__":
    main()
