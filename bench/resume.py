#!/usr/bin/env python3
"""What --update, --skip-duplicates and --manifest cost, side by side in interleaved rounds
over one realistic mailbox, with wall time and peak memory of each run:

    resume.py MAILCLEAVE [--size-mb N] [--rounds N] [--memory-messages N] [--work DIR]
              [--against OTHER]

Each round runs, in this order: a plain run into an empty directory, --update into an empty
directory, --update over the plain run's complete split, --skip-duplicates and --manifest into
empty directories. Ratios are taken round by round against the plain run and their median is
shown; the goals are those of the options' design (at most 1.05, 0.7, 1.1 and 1.15), and the
memory of --skip-duplicates is shown as the bytes over the plain run's per message, on a mailbox
of --memory-messages small distinct messages, where the digests are most of what grows.
With --against, each round runs the same runs of the binary OTHER next to MAILCLEAVE's, in
turn first and second, and both tables are shown, each against its own plain run, with the
load of the machine."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

RUNS = [
    ("plain, empty directory", [], "fresh", None),
    ("--update, empty directory", ["--update"], "fresh", 1.05),
    ("--update over a complete split", ["--update"], "plain", 0.7),
    ("--skip-duplicates", ["--skip-duplicates"], "fresh", 1.1),
    ("--manifest", ["--manifest", "MANIFEST"], "fresh", 1.15),
]


def timed(command):
    """Wall seconds and peak resident KiB of one run."""
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - started
    error = process.stderr.read()
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command}: status {os.waitstatus_to_exitcode(status)}: {error!r}")
    return seconds, usage.ru_maxrss


def run_round(binary, round_number, work, mailbox, times, memory):
    """One round of every run of binary, each into its own directory but the one over the
    plain run's split."""
    plain_dir = None
    for index, (name, options, target, _) in enumerate(RUNS):
        out = os.path.join(work, f"out-{round_number}-{index}")
        if target == "plain":
            out = plain_dir
        options = [os.path.join(work, f"m-{round_number}-{index}.csv")
                   if option == "MANIFEST" else option for option in options]
        seconds, peak = timed([binary, "--no-progress", *options, "-f", mailbox, "-d", out])
        times[binary, name].append(seconds)
        memory[binary, name].append(peak)
        if index == 0:
            plain_dir = out
    for index in range(len(RUNS)):
        path = os.path.join(work, f"out-{round_number}-{index}")
        if path != plain_dir:
            shutil.rmtree(path, ignore_errors=True)
        manifest = os.path.join(work, f"m-{round_number}-{index}.csv")
        if os.path.exists(manifest):
            os.remove(manifest)
    shutil.rmtree(plain_dir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mailcleave")
    parser.add_argument("--size-mb", type=int, default=256)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--memory-messages", type=int, default=1000000)
    parser.add_argument("--work")
    parser.add_argument("--against")
    args = parser.parse_args()
    binaries = [args.mailcleave] + ([args.against] if args.against else [])
    work = tempfile.mkdtemp(prefix="resume-bench-", dir=args.work)
    try:
        mailbox = os.path.join(work, "in.mbox")
        subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), "realistic",
                        str(args.size_mb), mailbox], check=True)
        count = sum(line.startswith(b"From ") for line in open(mailbox, "rb"))
        times = {(binary, name): [] for binary in binaries for name, *_ in RUNS}
        memory = {(binary, name): [] for binary in binaries for name, *_ in RUNS}
        loads = [os.getloadavg()[0]]
        for round_number in range(args.rounds):
            # Which binary goes first changes from round to round.
            for binary in binaries if round_number % 2 == 0 else binaries[::-1]:
                run_round(binary, round_number, work, mailbox, times, memory)
            loads.append(os.getloadavg()[0])
        print(f"{args.size_mb} MB realistic mailbox, {count:,} messages, {args.rounds} rounds, "
              f"writers as the machine gives them, load average (1 min) "
              f"{min(loads):.1f} to {max(loads):.1f}\n")
        for binary in binaries:
            print(f"{binary}:\n")
            print("| run | median s | ratio to plain (median of rounds) | goal | peak RSS MiB |")
            print("|---|---|---|---|---|")
            plain = RUNS[0][0]
            for name, _, _, goal in RUNS:
                ratios = [t / p for t, p in zip(times[binary, name], times[binary, plain])]
                print(f"| {name} | {statistics.median(times[binary, name]):.2f} | "
                      f"{statistics.median(ratios):.2f} | {goal if goal else ''} | "
                      f"{max(memory[binary, name]) / 1024:.1f} |")
            print()
        small = os.path.join(work, "small.mbox")
        subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), "distinct",
                        str(args.memory_messages), small], check=True)
        peaks = {}
        for name, options in (("plain", []), ("--skip-duplicates", ["--skip-duplicates"])):
            out = os.path.join(work, "memory-" + name.strip("-"))
            peaks[name] = timed([args.mailcleave, "--no-progress", *options, "-f", small,
                                 "-d", out])[1]
            # Not shutil.rmtree: listing a million names grows this process, and a child
            # forked from it counts that size as its own peak until it execs.
            subprocess.run(["rm", "-rf", out], check=True)
        extra = (peaks["--skip-duplicates"] - peaks["plain"]) * 1024 / args.memory_messages
        print(f"\n{args.memory_messages:,} small distinct messages: peak RSS "
              f"{peaks['plain'] / 1024:.1f} MiB plain, {peaks['--skip-duplicates'] / 1024:.1f} MiB "
              f"with --skip-duplicates: {extra:.1f} bytes per message (goal: at most 32)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
