#!/usr/bin/env python3
"""Writes tag text files the way other programs do, for the tag file reader's tests.

Usage: tag_text_files.py FOLDER

Writes into FOLDER:
  crlf.txt     CR LF line ends, a three-line description
  latin1.txt   ISO-8859-1 bytes in names and values
  nofinal.txt  no line end after the last value
  big.txt      more than 9999 bytes of pairs
  unix.txt     LF line ends, later turned into dos.txt by unix2dos
and prints, one "name<TAB>value" line each, the pairs a reader of the first 9999 bytes of big.txt finds
(name, colon, value per line; a value cut at byte 9999 as far as it was read).
"""
import os
import sys


def main():
    folder = sys.argv[1]

    def write(name, data):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)

    write("crlf.txt", b"Genre: Pop\r\nDescription: one\r\ntwo\r\nthree\r\nMood: Dark\r\n")
    write("latin1.txt", "Author: Jos\u00e9\nMood: Caf\u00e9 Noir\nR\u00e9gion: Sud\n".encode("iso-8859-1"))
    write("nofinal.txt", b"Genre: Pop\nMood: Dark")
    write("unix.txt", b"Genre: Pop\nDescription: one\ntwo\nthree\nMood: Dark\n")

    lines = [b"Head: first\n"]
    for i in range(700):
        lines.append(b"Key%04d: value number %04d\n" % (i, i))
    data = b"".join(lines)
    write("big.txt", data)

    pairs = []
    for line in data[:9999].decode("ascii").split("\n"):
        if ":" not in line:
            continue
        name, value = line.split(":", 1)
        value = value.strip(" ")
        if name and value:
            pairs.append([name, value])
    for name, value in pairs:
        print("%s\t%s" % (name, value))


if __name__ == "__main__":
    main()
