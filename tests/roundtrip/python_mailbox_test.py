#!/usr/bin/env python3
"""Python's mailbox module writes an mbox of generated messages; mailcleave -u must give
every message back byte for byte (followed by the empty line that mbox puts after it)."""
import collections
import mailbox
import os
import random
import re
import subprocess
import sys
import tempfile

MESSAGES = 400


def subject_for(rng, index):
    choices = [
        lambda: f"Report {index}",
        lambda: "Weekly status",  # many duplicates
        lambda: "Re: [list] " + "very long subject " * rng.randint(1, 4),
        lambda: "Caf\u00e9 \u2014 cr\u00e8me br\u00fbl\u00e9e",
        lambda: "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=",
        lambda: "",  # an empty subject line
        lambda: None,  # no subject line at all
        lambda: "  spaced   out  ",
        lambda: "!!!",
    ]
    return rng.choice(choices)()


def body_line(rng):
    kinds = [
        lambda: "plain text line",
        lambda: "From the start of a line, which the writer quotes",
        lambda: "From ",
        lambda: "From",
        lambda: "from lower case",
        lambda: " From behind a blank",
        lambda: "",
        lambda: "trailing blanks   ",
        lambda: "".join(chr(rng.randint(0x20, 0x7e)) for _ in range(rng.randint(0, 120))),
    ]
    return rng.choice(kinds)()


def binary_line(rng):
    # Any byte but the line feed; never ">From " at the start, which the writer leaves alone.
    line = bytes(rng.choice([b for b in range(256) if b != 0x0A]) for _ in range(rng.randint(0, 60)))
    return b"x" + line if line.lstrip(b">").startswith(b"From ") else line


def message_bytes(rng, index):
    eol = b"\r\n" if rng.random() < 0.2 else b"\n"
    lines = [f"Message-ID: <{index}@example.org>".encode(), b"From: someone@example.org"]
    subject = subject_for(rng, index)
    if subject is not None:
        lines.append(b"Subject: " + subject.encode("utf-8"))
    lines.append(b"")
    for _ in range(rng.randint(0, 30)):
        if rng.random() < 0.1:
            lines.append(binary_line(rng).replace(b"\r", b""))
        else:
            lines.append(body_line(rng).encode())
    return eol.join(lines) + eol


def main(program):
    rng = random.Random(20261220)
    originals = [message_bytes(rng, index) for index in range(MESSAGES)]
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "python.mbox")
        box = mailbox.mbox(path, create=True)
        for message in originals:
            box.add(message)
        box.close()

        out = os.path.join(work, "out")
        result = subprocess.run([program, "-u", "-f", path, "-d", out], capture_output=True)
        if result.returncode != 0 or result.stdout or result.stderr:
            sys.exit(f"mailcleave failed: {result.returncode} {result.stderr!r}")

        names = os.listdir(out)
        bad = [name for name in names if not re.fullmatch(r"[A-Za-z0-9_]+\.eml", name)]
        if bad:
            sys.exit(f"unexpected file names: {bad[:5]}")
        written = collections.Counter()
        for name in names:
            with open(os.path.join(out, name), "rb") as f:
                written[f.read()] += 1
        expected = collections.Counter(message + b"\n" for message in originals)
        if written != expected:
            missing = expected - written
            extra = written - expected
            sys.exit(f"{sum(missing.values())} messages differ; first missing {list(missing)[:1]!r}, "
                     f"first extra {list(extra)[:1]!r}")
    print(f"python mailbox: {MESSAGES} messages round-tripped byte for byte")


if __name__ == "__main__":
    main(sys.argv[1])
