#!/usr/bin/env python3
"""A mail store of many small mailboxes against one mailbox of the same messages, side by
side in interleaved rounds, with wall time and peak memory of each run:

    store.py MAILCLEAVE [--messages N] [--per-mailbox N] [--rounds N] [--work DIR]

The store is a Thunderbird-like tree three levels deep, each mailbox with its .msf, holding
--per-mailbox of the messages, in the order they stand in the one mailbox. Prints a Markdown
table; the ratio is taken round by round."""
import argparse
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import generate  # noqa: E402


def messages(count):
    rng = random.Random("store")
    for index in range(count):
        subject = f"{rng.choice(generate.SUBJECTS)} {index % 50}"
        lines = generate.header(rng, index, subject) + ["", generate.words(rng, 60)]
        yield ("From user@example.org Sat Dec 20 12:00:00 2026\n" + "\n".join(lines) +
               "\n\n").encode()


def folder_of(index):
    """Where mailbox index stands: three levels deep below Inbox, ten mailboxes a folder."""
    return f"Inbox.sbd/g{index // 100}.sbd/h{index // 10 % 10}.sbd/m{index % 10}"


def make_inputs(work, count, per_mailbox):
    one = os.path.join(work, "one.mbox")
    store = os.path.join(work, "store")
    mailboxes = 0
    with open(one, "wb") as whole:
        box = None
        for index, message in enumerate(messages(count)):
            if index % per_mailbox == 0:
                if box:
                    box.close()
                path = os.path.join(store, folder_of(mailboxes))
                os.makedirs(os.path.dirname(path), exist_ok=True)
                box = open(path, "wb")
                open(path + ".msf", "wb").close()
                mailboxes += 1
            whole.write(message)
            box.write(message)
        box.close()
    return one, store, mailboxes


def timed(command):
    """Wall seconds and peak resident MiB of one run."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{' '.join(command)} failed: {process.stderr.read().decode()}")
    return wall, usage.ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mailcleave")
    parser.add_argument("--messages", type=int, default=60000)
    parser.add_argument("--per-mailbox", type=int, default=20)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--work")
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="store-", dir=os.path.join(HERE, "work")
                                         if os.path.isdir(os.path.join(HERE, "work")) else None)
    os.makedirs(work, exist_ok=True)
    one, store, mailboxes = make_inputs(work, args.messages, args.per_mailbox)
    out = os.path.join(work, "out")
    runs = {"one": [], "store": []}
    for _ in range(args.rounds):
        for name, command in (("one", [args.mailcleave, "-f", one, "-d", out]),
                              ("store", [args.mailcleave, "-r", "-f", store, "-d", out])):
            shutil.rmtree(out, ignore_errors=True)
            runs[name].append(timed(command))
    shutil.rmtree(out, ignore_errors=True)
    ratios = [s[0] / o[0] for s, o in zip(runs["store"], runs["one"])]
    print(f"{args.messages} messages; the store: {mailboxes} mailboxes of {args.per_mailbox}, "
          f"{args.rounds} interleaved rounds\n")
    print("| run | wall s (median) | min | max | peak MiB (max) |")
    print("|---|---|---|---|---|")
    for name, label in (("one", "one mailbox"), ("store", "the store, -r")):
        walls = [r[0] for r in runs[name]]
        print(f"| {label} | {statistics.median(walls):.3f} | {min(walls):.3f} | {max(walls):.3f} "
              f"| {max(r[1] for r in runs[name]):.1f} |")
    print(f"\nstore / one mailbox, round by round: median {statistics.median(ratios):.2f}x "
          f"(min {min(ratios):.2f}, max {max(ratios):.2f})")
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
