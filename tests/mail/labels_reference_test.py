#!/usr/bin/env python3
"""Checks the table of X-Gmail-Labels fields that the unit tests hold (tests/data/labels.tsv)
against Python's email and csv modules, which read the field as the tests' Takeout model does.
    labels_reference_test.py TEST-DATA-DIR"""
import os
import pathlib
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import takeout  # noqa: E402
from table_text import unescape  # noqa: E402


failures = 0
table = pathlib.Path(sys.argv[1]) / "labels.tsv"
for line in table.read_text(encoding="utf-8").splitlines():
    if not line or line.startswith("#"):
        continue
    case, raw, *expected = line.split("\t")
    expected = [unescape(label).decode() for label in expected]
    got = takeout.parse_labels(unescape(raw))
    if got != expected:
        print(f"{case}: Python reads {got!r}, the table {expected!r}")
        failures += 1
sys.exit(1 if failures else 0)
