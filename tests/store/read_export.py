#!/usr/bin/env python3
"""Reads exported results back with the standard library's parsers and prints them as JSON.

    read_export.py KIND FILE [KIND FILE ...]

prints one JSON list with an entry per file: for KIND html the table rows that hold cells,
[[[class, text], ...], ...]; for KIND csv the records, [[field, ...], ...].
"""
import csv
import json
import sys
from html.parser import HTMLParser


class TableRows(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.row = None
        self.cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.row = []
        elif tag == "td" and self.row is not None:
            self.cell = [dict(attrs).get("class"), ""]

    def handle_endtag(self, tag):
        if tag == "td" and self.cell is not None:
            self.row.append(self.cell)
            self.cell = None
        elif tag == "tr" and self.row is not None:
            if self.row:
                self.rows.append(self.row)
            self.row = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell[1] += data


def read(kind, path):
    with open(path, encoding="utf-8", newline="") as f:
        if kind == "csv":
            return list(csv.reader(f, strict=True))
        parser = TableRows()
        parser.feed(f.read())
        parser.close()
        return parser.rows


def main():
    args = sys.argv[1:]
    json.dump([read(args[i], args[i + 1]) for i in range(0, len(args), 2)], sys.stdout)


if __name__ == "__main__":
    main()
