#!/usr/bin/python3
"""Reads a MIDI learn report with html.parser: checks that every element is
closed in order, prints the title, the heading, the row count of the outer
table and each row of the inner table as its cell texts joined by ' | '."""
import sys
from html.parser import HTMLParser

VOID = {"br", "img", "meta", "hr"}


class Report(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.errors = []
        self.title = ""
        self.heading = ""
        self.tables = 0
        self.outer_rows = 0
        self.rows = []
        self.cell = None
        self.row = None

    def depth(self, tag):
        return sum(1 for t in self.stack if t == tag)

    def handle_starttag(self, tag, attrs):
        if tag in VOID:
            return
        self.stack.append(tag)
        if tag == "table":
            self.tables += 1
        tables = self.depth("table")
        if tag == "tr" and tables == 1:
            self.outer_rows += 1
        if tag == "tr" and tables == 2:
            self.row = []
        if tag == "td" and tables == 2:
            self.cell = ""

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.errors.append("unbalanced </%s> with open %s" % (tag, self.stack))
            return
        tables = self.depth("table")
        self.stack.pop()
        if tag == "td" and tables == 2 and self.cell is not None:
            self.row.append(self.cell)
            self.cell = None
        if tag == "tr" and tables == 2 and self.row is not None:
            self.rows.append(self.row)
            self.row = None

    def handle_data(self, data):
        if self.stack and self.stack[-1] == "title":
            self.title += data
        elif self.stack and self.stack[-1] == "h3":
            self.heading += data
        elif self.cell is not None:
            self.cell += data


def main():
    with open(sys.argv[1], "rb") as f:
        text = f.read().decode("latin-1")
    parser = Report()
    parser.feed(text)
    parser.close()
    if parser.stack:
        parser.errors.append("left open: %s" % parser.stack)
    for error in parser.errors:
        print("ERROR " + error)
    print("TITLE " + parser.title)
    print("HEADING " + parser.heading)
    print("TABLES %d OUTER_ROWS %d" % (parser.tables, parser.outer_rows))
    for row in parser.rows:
        print("ROW " + " | ".join(row))
    return 1 if parser.errors else 0


if __name__ == "__main__":
    sys.exit(main())
