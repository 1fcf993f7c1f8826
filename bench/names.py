#!/usr/bin/env python3
"""What a name template costs: the same split with the subject's names and with a template of
five fields ({date}_{time}_{from}_{to}_{topic}, the header fields read and cleaned for every
message), and with both under --decode-subjects, in interleaved rounds, each variant first in
turn; each run writes into a new directory, removed untimed after it. Prints the medians of
wall and CPU time and the ratio of each to the subject's names (the median of the rounds).
    bench/names.py MAILCLEAVE [--corpus realistic-256] [--rounds 7] [--out-dir DIR]
The corpus is generated into bench/corpus/ on first use, as bench/run.py does."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import run

CORPORA = {"realistic-256": ["realistic", "256"], "realistic-1024": ["realistic", "1024"]}
TEMPLATE = "{date}_{time}_{from}_{to}_{topic}"
VARIANTS = [
    ("subject", []),
    ("template", ["--name", TEMPLATE]),
    ("decoded subject", ["--decode-subjects"]),
    ("decoded template", ["--decode-subjects", "--name", TEMPLATE]),
]


def timed_run(command, out):
    start = time.perf_counter()
    program = subprocess.Popen([*command, "-d", out], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(program.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{command} failed with status {status}: {program.stderr.read()!r}")
    return wall, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mailcleave")
    parser.add_argument("--corpus", default="realistic-256", choices=sorted(CORPORA))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--out-dir", default=None)
    args = parser.parse_args()
    mailbox = run.generate(args.corpus, CORPORA[args.corpus])
    times = {name: [] for name, _ in VARIANTS}
    with tempfile.TemporaryDirectory(dir=args.out_dir) as base:
        for round_number in range(args.rounds):
            order = VARIANTS[round_number % len(VARIANTS):] + VARIANTS[:round_number % len(VARIANTS)]
            for name, options in order:
                out = os.path.join(base, "out")
                times[name].append(timed_run([args.mailcleave, *options, "-f", mailbox], out))
                shutil.rmtree(out)
    print(f"{args.corpus}, {args.rounds} rounds; template {TEMPLATE}")
    print(f"{'names':18} {'wall s':>8} {'cpu s':>8} {'wall x':>8} {'cpu x':>8}")
    for name, _ in VARIANTS:
        base_name = "decoded subject" if name.startswith("decoded") else "subject"
        walls = [w / b[0] for (w, _), b in zip(times[name], times[base_name])]
        cpus = [c / b[1] for (_, c), b in zip(times[name], times[base_name])]
        print(f"{name:18} {statistics.median(w for w, _ in times[name]):8.3f} "
              f"{statistics.median(c for _, c in times[name]):8.3f} "
              f"{statistics.median(walls):8.3f} {statistics.median(cpus):8.3f}")


main()
