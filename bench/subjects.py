#!/usr/bin/env python3
"""What decoding costs for subjects of hostile shapes: for each shape, mailboxes of messages
whose Subject is that shape repeated to 1 KiB and to 16 KiB (the most of a field that is
read), split with --decode-subjects. Prints the time a message at each size and their ratio:
a decoder linear in the subject's length gives about 16, a quadratic one about 256.
    bench/subjects.py MAILCLEAVE [--messages 200] [--rounds 3]"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SHAPES = {
    "words glued to text": "a=?utf-8?q?x?=",
    "words between blanks": "=?utf-8?q?x?= ",
    "words glued together": "=?utf-8?b?eA==?=",
    "charsets that differ in case": "=?UTF-8?q?x?==?utf-8?q?y?=",
    "openers only": "=?",
    "openers glued to text": "a=?u?q?",
    "closers only": "?=",
}
SIZES = [1024, 16 * 1024]


def mailbox(path, shape, size, messages):
    subject = (shape * (size // len(shape) + 1))[:size]
    with open(path, "w", encoding="ascii") as f:
        for index in range(messages):
            f.write(f"From x\nSubject: {subject}\n\n{index}\n")


def seconds_of(mailcleave, path, rounds):
    times = []
    for _ in range(rounds):
        out = tempfile.mkdtemp()
        try:
            start = time.perf_counter()
            subprocess.run([mailcleave, "--decode-subjects", "-f", path, "-d", os.path.join(out, "d")],
                           check=True)
            times.append(time.perf_counter() - start)
        finally:
            shutil.rmtree(out)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mailcleave")
    parser.add_argument("--messages", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    work = tempfile.mkdtemp()
    try:
        print("| shape | ms a message, 1 KiB | ms a message, 16 KiB | ratio |")
        print("| --- | ---: | ---: | ---: |")
        for name, shape in SHAPES.items():
            each = []
            for size in SIZES:
                path = os.path.join(work, f"{size}.mbox")
                mailbox(path, shape, size, args.messages)
                each.append(seconds_of(args.mailcleave, path, args.rounds) * 1000 / args.messages)
            print(f"| {name} | {each[0]:.3f} | {each[1]:.3f} | {each[1] / each[0]:.1f} |")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
