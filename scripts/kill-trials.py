#!/usr/bin/env python3
"""Kills runs of mailcleave over a large mailbox at random moments and checks what they leave:
every file under a message's name must equal that of a complete run, byte for byte, and no
other file may remain. Not part of the test suite (it takes minutes); the suite has a small
kill test of its own.
    kill-trials.py MAILCLEAVE [--size-mb 3072] [--trials 20] [--work DIR]"""
import argparse
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def digests(directory):
    found = {}
    if os.path.isdir(directory):
        for name in os.listdir(directory):
            with open(os.path.join(directory, name), "rb") as f:
                found[name] = hashlib.sha256(f.read()).hexdigest()
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mailcleave")
    parser.add_argument("--size-mb", type=int, default=3072)
    parser.add_argument("--trials", type=int, default=20)
    parser.add_argument("--work", default=os.path.join(HERE, "..", "bench", "work", "kills"))
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    mailbox = os.path.join(args.work, f"realistic-{args.size_mb}.mbox")
    if not os.path.exists(mailbox):
        subprocess.run([sys.executable, os.path.join(HERE, "..", "bench", "generate.py"), "realistic",
                        str(args.size_mb), mailbox], check=True)

    whole_dir = os.path.join(args.work, "whole")
    shutil.rmtree(whole_dir, ignore_errors=True)
    started = time.monotonic()
    subprocess.run([args.mailcleave, "-f", mailbox, "-d", whole_dir], check=True)
    duration = time.monotonic() - started
    whole = digests(whole_dir)
    print(f"complete run: {len(whole)} files in {duration:.1f} s")

    rng = random.Random(1221)
    signals = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL]
    partial_total = 0
    for trial in range(args.trials):
        out = os.path.join(args.work, "killed")
        shutil.rmtree(out, ignore_errors=True)
        chosen = signals[trial % len(signals)]
        delay = rng.uniform(0, duration)
        run = subprocess.Popen([args.mailcleave, "-f", mailbox, "-d", out])
        time.sleep(delay)
        run.send_signal(chosen)
        run.wait()
        left = digests(out)
        partial = [name for name, digest in left.items() if whole.get(name) != digest]
        partial_total += len(partial)
        print(f"trial {trial + 1}: {chosen.name} after {delay:.1f} s: {len(left)} files, "
              f"{len(partial)} partial or unknown {partial[:3]}")
    shutil.rmtree(os.path.join(args.work, "killed"), ignore_errors=True)
    print(f"{args.trials} kills, {partial_total} partial files")
    sys.exit(1 if partial_total else 0)


if __name__ == "__main__":
    main()
