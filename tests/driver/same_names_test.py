#!/usr/bin/env python3
"""Mailboxes whose subjects collide on purpose (subjects that look numbered or like the names of
messages without a subject, subjects at the 23- and 27-byte cuts that end in digits, case
variants, files already in the directory) are split with no writer threads and with 1, 2, 3
and 8, twice each: every run must give the same files, names and bytes.
    same_names_test.py MAILCLEAVE [--mailboxes N] [--seconds S] [--seed N] [--oracle OTHER]
--seconds: go on with new mailboxes for S seconds (from a random seed unless --seed is given);
--oracle: a build whose run without writers the runs must also match."""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import time

WRITERS = ["0", "1", "2", "3", "8"]
STEM23 = "s" * 22 + "1"
SUBJECTS = [
    None, "", "   ", "X", "x", "X0001", "X0002", "X0000", "X1", "X10001", "X00001", "X1 0001",
    "no_subject", "no_subject000001", "no_subject000002", "no_subject000003",
    "no_subject0000002", "no_subject1000000", "No_Subject000002", "no_subject00", "no_subject0001",
    "A", "A0001", "A0002", "Re: hello", "RE: Hello", "Re_hello0001", "re hello 0002",
    "a" * 23 + "0001", "a" * 23 + "0002", "a" * 27, "a" * 40, "a" * 23 + "00010", "a" * 23,
    STEM23, STEM23 + "0001", STEM23 + "1234", "s" * 22 + "10001", STEM23 + "X",
    "nul", "Nul0001",
]
EXISTING = ["X", "X0002", "x0003", "no_subject000002", "no_subject000004", "Re_hello", "A0003",
            "a" * 23 + "0001", "a" * 27, STEM23 + "0002"]


def mailbox(rng):
    chosen = rng.sample(SUBJECTS, rng.randint(2, 8))
    messages = []
    for index in range(rng.randint(1, 40)):
        subject = rng.choice(chosen)
        header = b"" if subject is None else b"Subject: " + subject.encode() + b"\n"
        # Now and then one larger than a writer takes, which the reading thread writes.
        body = b"x" * (1100 * 1024) if rng.random() < 0.002 else b""
        messages.append(b"From m%d\n%sX-Index: %d\n\n%sbody %d\n" % (index, header, index, body, index))
    existing = {name + ".eml" for name in EXISTING if rng.random() < 0.15}
    if rng.random() < 0.2:
        existing.add("X.txt")
    return b"".join(messages), existing


def split(program, writers, mailbox_path, existing, work):
    out = tempfile.mkdtemp(dir=work)
    for name in existing:
        with open(os.path.join(out, name), "wb") as f:
            f.write(b"there before\n")
    result = subprocess.run([program, "-f", mailbox_path, "-d", out], capture_output=True,
                            env={**os.environ, "MAILCLEAVE_WRITERS": writers})
    files = {name: open(os.path.join(out, name), "rb").read() for name in sorted(os.listdir(out))}
    return result.returncode, result.stderr, files


def check(args, rng, work, number):
    text, existing = mailbox(rng)
    path = os.path.join(work, "case%d.mbox" % number)
    with open(path, "wb") as f:
        f.write(text)
    runs = [("0", split(args.mailcleave, "0", path, existing, work))]
    if args.oracle:
        runs.append(("0 (oracle)", split(args.oracle, "0", path, existing, work)))
    runs += [(writers, split(args.mailcleave, writers, path, existing, work))
             for writers in WRITERS for _ in range(2)]
    expected = runs[0][1]
    for writers, outcome in runs[1:]:
        if outcome != expected:
            kept = os.path.join(tempfile.gettempdir(), "same-names-failed-%d.mbox" % number)
            with open(kept, "wb") as f:
                f.write(text)
            sys.exit("%s with %s writers differs from no writers (existing: %s):\n  %s\n  %s\n"
                     "mailbox: %s" % (os.path.basename(path), writers, sorted(existing),
                                      describe(expected), describe(outcome), kept))
    if expected[0] != 0:
        sys.exit("status %d: %s" % (expected[0], expected[1].decode(errors="replace")))


def describe(outcome):
    status, stderr, files = outcome
    return "status %d %s %s" % (status, stderr, {name: content[-12:] for name, content in files.items()})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mailcleave")
    parser.add_argument("--mailboxes", type=int, default=30)
    parser.add_argument("--seconds", type=float)
    parser.add_argument("--seed", type=int)
    parser.add_argument("--oracle")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else (random.randrange(1 << 32) if args.seconds else 23)
    print("seed", seed)
    rng = random.Random(seed)
    with tempfile.TemporaryDirectory() as work:
        start, number = time.monotonic(), 0
        while (time.monotonic() - start < args.seconds) if args.seconds else number < args.mailboxes:
            with tempfile.TemporaryDirectory(dir=work) as case_work:
                check(args, rng, case_work, number)
            number += 1
    print("%d mailboxes, the same files with every writer count" % number)


main()
