#!/usr/bin/env python3
"""Checks the tables of subjects and dates that the unit tests hold (tests/data/subjects.tsv
and dates.tsv) against Python's email package, an independent reader of encoded words and
dates. Rows whose last column gives a reason instead of "python" are read otherwise there on
purpose and are left out.
    email_reference_test.py TEST-DATA-DIR"""
import datetime
import email
import email.policy
import email.utils
import os
import pathlib
import sys
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from table_text import unescape  # noqa: E402

# Unicode's White_Space characters: what the decoded text is trimmed of.
WHITE_SPACE = "\t\n\x0b\x0c\r \x85\xa0\u1680" + "".join(map(chr, range(0x2000, 0x200B))) + \
    "\u2028\u2029\u202f\u205f\u3000"


def name_of(text, longest=27):
    name, count, in_run = "", 0, False
    for char in text:
        if count >= longest:
            break
        if unicodedata.category(char)[0] in "LMN":
            name, count, in_run = name + char, count + 1, False
        elif not in_run:
            name, count, in_run = name + "_", count + 1, True
    return name


def rows(path):
    for line in path.read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            yield line.split("\t")


def check_subjects(path):
    failures = 0
    for case, raw, decoded, name, reference in rows(path):
        if reference != "python":
            continue
        message = email.message_from_bytes(b"Subject: " + unescape(raw) + b"\n\n",
                                           policy=email.policy.default)
        text = unicodedata.normalize("NFC", str(message["subject"]).strip(WHITE_SPACE))
        expected = unescape(decoded).decode("utf-8")
        if text != expected or name_of(text) != name:
            print(f"subject, {case}: Python reads {text!r} ({name_of(text)}), "
                  f"the table {expected!r} ({name})")
            failures += 1
    return failures


def check_dates(path):
    failures = 0
    for case, kind, raw, expected, reference in rows(path):
        if reference != "python":
            continue
        text = unescape(raw).decode("utf-8")
        if kind == "separator":
            words = text.split(None, 2)
            text = words[2] if len(words) > 2 else ""
        try:
            moment = email.utils.parsedate_to_datetime(text)
            # A date without a zone Python gives without one; the table takes it as UTC.
            if moment.tzinfo is None:
                moment = moment.replace(tzinfo=datetime.timezone.utc)
            got = moment.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
        except (ValueError, TypeError, IndexError):
            got = "none"
        if got != expected:
            print(f"date, {case}: Python reads {got}, the table {expected}")
            failures += 1
    return failures


data = pathlib.Path(sys.argv[1])
failed = check_subjects(data / "subjects.tsv") + check_dates(data / "dates.tsv")
sys.exit(1 if failed else 0)
