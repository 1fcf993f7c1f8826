#!/usr/bin/env python3
"""Names in warnings and errors: an escape sequence, a carriage return or a line feed in a
file's or an archive entry's name is shown as a backslash escape, so it neither steers the
terminal nor forges a line of its own.
    shown_names_test.py MAILCLEAVE"""
import io
import os
import subprocess
import sys
import tarfile
import tempfile
import zipfile

EXE = os.path.abspath(sys.argv[1])
MBOX = b"From x@y Sat Dec 20 12:00:00 2026\nSubject: hi\n\nbody\n"
# Sets the terminal's title, then returns to the start of the line to write over it.
HOSTILE = "\x1b]0;pwned\x07\rForged"
HOSTILE_SHOWN = "\\033]0;pwned\\a\\rForged"


def tar_with(path, entries):
    # Bytes that are no UTF-8 travel in the names as Python's surrogate escapes.
    with tarfile.open(path, "w", encoding="utf-8", errors="surrogateescape") as archive:
        for name, content in entries:
            info = tarfile.TarInfo(name)
            if content is None:
                info.type, info.linkname = tarfile.SYMTYPE, "/tmp"
                archive.addfile(info)
            else:
                info.size = len(content)
                archive.addfile(info, io.BytesIO(content))


def archive_entries(work):
    path = os.path.join(work, "store.tar")
    tar_with(path, [("Mail/" + HOSTILE, None), ("Mail/a\x9b\udcffb", b"no mail\n"),
                    ("Mail/Inbox", MBOX)])
    return (["-r", "-f", path, "-d", os.path.join(work, "out")],
            f"link in the archive, skipped: {path}/Mail/{HOSTILE_SHOWN}\n"
            f"not a mailbox, skipped: {path}/Mail/a\\302\\233\\377b\n"
            "2 files skipped, as the warnings above say\n")


def missing_input(work):
    path = os.path.join(work, "no\nsuch")
    return ["-f", path, "-d", os.path.join(work, "out")], f"File does not exist: {work}/no\\nsuch\n"


def directory_input(work):
    path = os.path.join(work, HOSTILE)
    os.mkdir(path)
    return (["-f", path, "-d", os.path.join(work, "out")],
            f"This is a directory and not a file: {work}/{HOSTILE_SHOWN}\n")


def archive_without_r(work):
    path = os.path.join(work, "a\x07.zip")
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("Inbox", MBOX)
    return (["-f", path, "-d", os.path.join(work, "out")],
            f"This is an archive of mailboxes and not a mailbox: {work}/a\\a.zip. "
            "Add -r to split every mailbox in it.\n")


def stray_argument(work):
    path = os.path.join(work, "in.mbox")
    with open(path, "wb") as f:
        f.write(MBOX)
    return (["-f", path, "-d", os.path.join(work, "out"), "\x1b[2J"],
            "No arguments without option switch allowed:\n\\033[2J\n")


CASES = [archive_entries, missing_input, directory_input, archive_without_r, stray_argument]

failures = []
for case in CASES:
    with tempfile.TemporaryDirectory() as work:
        work = os.path.realpath(work)
        arguments, expected = case(work)
        result = subprocess.run([EXE, *arguments], capture_output=True, stdin=subprocess.DEVNULL)
        shown = result.stderr.decode("utf-8", "surrogateescape")
        if shown != expected:
            failures.append(f"{case.__name__}: {shown!r}, not {expected!r}")
        if any(byte < 0x20 and byte != 0x0a or byte == 0x7f for byte in result.stderr):
            failures.append(f"{case.__name__}: a control byte reached the terminal")
for failure in failures:
    print(failure)
if not failures:
    print("shown names: every name in a line is quoted")
sys.exit(1 if failures else 0)
