#!/usr/bin/env python3
"""Builds of mailcleave side by side on one mailbox, in interleaved rounds (the order turned
round every other round), each run into a fresh output directory:

    pairs.py ROUNDS MBOX LABEL=MAILCLEAVE [LABEL=MAILCLEAVE ...] [-- OPTION ...]

Each run is one fork and wait4: wall time from outside, CPU (user + system) and voluntary
context switches from the kernel's accounting of the child. Prints each build's medians with
the least and most, and each build's ratio to the first, taken round by round. The options
after -- go to every run (default -u); MAILCLEAVE_WRITERS is passed on as set. A build whose
path ends in "git" is git mailsplit, run as `git mailsplit -oOUT MBOX`; PAIRS_DIR says where
the output directories go (a tmpfs, say).
"""
import os
import shutil
import statistics
import sys
import tempfile
import time


def run(binary, mbox, options, out):
    shutil.rmtree(out, ignore_errors=True)
    if os.path.basename(binary) == "git":
        os.mkdir(out)
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, 1)
        os.dup2(null, 2)
        if os.path.basename(binary) == "git":
            os.execv(binary, [binary, "mailsplit", "-o" + out, mbox])
        os.execv(binary, [binary, *options, "-f", mbox, "-d", out])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{binary}: status {status}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_nvcsw, usage.ru_utime, usage.ru_stime


def main():
    args = sys.argv[1:]
    options = ["-u"]
    if "--" in args:
        options = args[args.index("--") + 1:]
        args = args[:args.index("--")]
    if len(args) < 3:
        sys.exit(__doc__)
    rounds, mbox = int(args[0]), args[1]
    builds = [spec.split("=", 1) for spec in args[2:]]
    results = {label: [] for label, _ in builds}
    work = tempfile.mkdtemp(prefix="pairs-", dir=os.environ.get("PAIRS_DIR"))
    out = os.path.join(work, "out")
    try:
        for index in range(rounds):
            for label, binary in builds if index % 2 == 0 else builds[::-1]:
                results[label].append(run(binary, mbox, options, out))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    first = builds[0][0]
    for label, _ in builds:
        walls, cpus, switches, users, systems = zip(*results[label])
        print(f"{label}: wall {statistics.median(walls) * 1000:.1f} ms "
              f"({min(walls) * 1000:.0f}-{max(walls) * 1000:.0f}), "
              f"cpu {statistics.median(cpus) * 1000:.1f} ms "
              f"({min(cpus) * 1000:.0f}-{max(cpus) * 1000:.0f}; user "
              f"{statistics.median(users) * 1000:.1f}, system "
              f"{statistics.median(systems) * 1000:.1f}), "
              f"voluntary switches {statistics.median(switches):.0f} "
              f"({min(switches)}-{max(switches)})")
    for label, _ in builds[1:]:
        pairs = list(zip(results[label], results[first]))
        wall = [a[0] / b[0] for a, b in pairs]
        cpu = [a[1] / b[1] for a, b in pairs]
        print(f"{label}/{first}: wall {statistics.median(wall):.3f} "
              f"({min(wall):.2f}-{max(wall):.2f}), cpu {statistics.median(cpu):.3f} "
              f"({min(cpu):.2f}-{max(cpu):.2f})")


if __name__ == "__main__":
    main()
