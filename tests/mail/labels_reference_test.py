#!/usr/bin/env python3
"""Checks the table of X-Gmail-Labels fields that the unit tests hold (tests/data/labels.tsv)
against Python's email and csv modules, which read the field as the tests' Takeout model does.
    labels_reference_test.py TEST-DATA-DIR"""
import os
import pathlib
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import takeout  # noqa: E402


def unescape(text):
    """The table's escapes: \\\\ \\t \\n \\r and \\xHH for a byte; gives bytes."""
    out, index = bytearray(), 0
    while index < len(text):
        if text[index] == "\\" and index + 1 < len(text):
            code = text[index + 1]
            if code == "x":
                out.append(int(text[index + 2:index + 4], 16))
                index += 4
                continue
            out += {"\\": b"\\", "t": b"\t", "n": b"\n", "r": b"\r"}[code]
            index += 2
            continue
        out += text[index].encode()
        index += 1
    return bytes(out)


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
