#!/usr/bin/env python3
"""Takeout-like zips and tgzs made here, split with -r and the label options: every folder
holds exactly the files that the model of tests/support/takeout.py (Python's mailbox module
and a label parser) puts there, names and bytes.

    takeout_test.py MAILCLEAVE"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import takeout  # noqa: E402

PROGRAM = sys.argv[1]
FAILURES = []


def tree(root):
    """Every file below root, by its path relative to root, with its bytes."""
    found = {}
    for directory, _, files in os.walk(root):
        for name in files:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


def compare(case, got, expected):
    if got == expected:
        return
    missing = sorted(set(expected) - set(got))
    extra = sorted(set(got) - set(expected))
    differing = sorted(name for name in set(got) & set(expected) if got[name] != expected[name])
    FAILURES.append(f"{case}: missing {missing[:5]}, not expected {extra[:5]}, "
                    f"other bytes {differing[:5]} ({len(missing)}, {len(extra)}, {len(differing)})")


def run(arguments, writers):
    environment = dict(os.environ, MAILCLEAVE_WRITERS=str(writers))
    return subprocess.run([PROGRAM] + arguments, capture_output=True, env=environment)


def check(case, work, files, options, writers, with_labels, skip=()):
    for kind in ("zip", "tgz"):
        name = f"{case}, {kind}, writers {writers}"
        archive = os.path.join(work, f"takeout.{kind}")
        takeout.write_archive(archive, files)
        out = os.path.join(work, f"out-{kind}-{writers}")
        result = run(["-r"] + options + ["-f", archive, "-d", out], writers)
        if result.returncode != 0 or result.stderr:
            FAILURES.append(f"{name}: status {result.returncode}, {result.stderr!r}")
            continue
        expected = takeout.model(takeout.mailboxes_of(os.path.join(work, "model"), files),
                                 with_labels, skip)
        compare(name, tree(out), expected)


def skip_labels():
    for parts in (1, 2):
        files = takeout.export_files(parts=parts)
        for writers in (0, 3):
            with tempfile.TemporaryDirectory() as work:
                check(f"--skip-labels, {parts} parts", work, files,
                      ["--skip-labels", "Spam,Trash,Chat,\"Clients, old\""], writers, False,
                      ["Spam", "Trash", "Chat", "Clients, old"])


skip_labels()
for failure in FAILURES:
    print(failure)
sys.exit(1 if FAILURES else 0)
