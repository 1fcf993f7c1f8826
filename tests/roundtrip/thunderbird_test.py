#!/usr/bin/env python3
"""A mailbox quoted the way Thunderbird quotes (one blank before every body line that begins
with blanks and ">" followed by "From"): mailcleave --thunderbird must give back the
originals, each followed by the empty line that separates messages."""
import collections
import os
import random
import re
import subprocess
import sys
import tempfile

MESSAGES = 300
STUFFED = re.compile(rb"^[ >]*From")


def body_line(rng):
    prefix = "".join(rng.choice(" >") for _ in range(rng.choice([0, 0, 1, 2, 3])))
    rest = rng.choice(["From here", "From", "Fromage", "from here", "text", "", " x From"])
    return (prefix + rest).encode()


def message(rng, index):
    eol = b"\r\n" if index % 5 == 0 else b"\n"
    lines = [b"From: a@example.org", f"Subject: tb {index % 37}".encode(), b""]
    lines += [body_line(rng) for _ in range(rng.randint(0, 25))]
    return eol.join(lines) + eol


def stuffed(original):
    lines = original.split(b"\n")
    header_end = lines.index(b"\r" if original.endswith(b"\r\n") else b"")
    return b"\n".join(lines[: header_end + 1] +
                      [b" " + line if STUFFED.match(line) else line for line in lines[header_end + 1:]])


def main(program):
    rng = random.Random(7)
    originals = [message(rng, index) for index in range(MESSAGES)]
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "Inbox")
        with open(path, "wb") as box:
            for original in originals:
                box.write(b"From - Sat Dec 20 12:00:00 2026\n" + stuffed(original) + b"\n")
        out = os.path.join(work, "out")
        result = subprocess.run([program, "--thunderbird", "-f", path, "-d", out], capture_output=True)
        if result.returncode != 0 or result.stderr:
            sys.exit(f"mailcleave failed: {result.returncode} {result.stderr!r}")
        written = collections.Counter()
        for name in os.listdir(out):
            with open(os.path.join(out, name), "rb") as f:
                written[f.read()] += 1
        if written != collections.Counter(original + b"\n" for original in originals):
            sys.exit("the unbitstuffed messages differ from the originals")
    print(f"thunderbird: {MESSAGES} messages round-tripped byte for byte")


if __name__ == "__main__":
    main(sys.argv[1])
