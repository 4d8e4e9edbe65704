#!/usr/bin/env python3
"""Reads a CSV file with Python's csv module and writes its rows back for the
export tests: fields separated by U+001F, rows ended by U+001E (UTF-8)."""
import csv
import sys

if len(sys.argv) != 2:
    sys.exit("usage: read_csv.py FILE")
with open(sys.argv[1], newline="", encoding="utf-8-sig") as f:
    rows = list(csv.reader(f))
sys.stdout.buffer.write("".join("\x1f".join(row) + "\x1e" for row in rows).encode("utf-8"))
