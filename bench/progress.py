#!/usr/bin/env python3
"""What the progress line costs: the same split with --progress and with --no-progress, standard
error on a pseudo-terminal for both (and, with --baseline, an earlier build that has no progress
line at all, to see the counters' cost too), in interleaved rounds, each variant first in turn;
each run writes into a new directory, removed untimed after it. Prints the medians of wall and
CPU time, the ratio to --no-progress of each round (its median, least and largest) and how
often the line was drawn.
On a busy machine the wall times of a short split vary by more than the line can cost, so it
also measures the drawing alone: a run on a mailbox that trickles in through a pipe for
--seconds (default 10), where the program does nearly nothing else, gives the CPU time that
the line takes a second, with --progress less that without.
    bench/progress.py MAILCLEAVE [--baseline OLD] [--corpus realistic-256] [--rounds 11]
                      [--out-dir DIR] [--seconds 10]
The corpus is generated into bench/corpus/ on first use, as bench/run.py does."""
import argparse
import os
import pty
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import run

HERE = os.path.dirname(os.path.abspath(__file__))
CORPORA = {"realistic-256": ["realistic", "256"], "realistic-1024": ["realistic", "1024"]}


def timed_run(command, mailbox, out, feed=None):
    """Wall and CPU seconds of one run, and what it wrote to its terminal; feed(), when given,
    writes the mailbox while the program runs."""
    master, terminal = pty.openpty()
    shown = []

    def drain():
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:
                break
            if not data:
                break
            shown.append(data)

    reader = threading.Thread(target=drain)
    reader.start()
    start = time.perf_counter()
    program = subprocess.Popen([*command, "-f", mailbox, "-d", out], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=terminal,
                               env={**os.environ, "TERM": "xterm"})
    if feed:
        feed()
    _, status, usage = os.wait4(program.pid, 0)
    wall = time.perf_counter() - start
    program.returncode = status
    os.close(terminal)
    reader.join()
    os.close(master)
    if status != 0:
        sys.exit(f"{command} failed with status {status}: {b''.join(shown)!r}")
    return wall, usage.ru_utime + usage.ru_stime, b"".join(shown)


def drawing_cost(program, base, seconds):
    """CPU seconds a second that --progress adds to a run that waits for its input, and the
    number of times the line was drawn."""
    cpus = {}
    draws = 0
    with tempfile.TemporaryDirectory(dir=base) as work:
        mailbox = os.path.join(work, "in.mbox")
        os.mkfifo(mailbox)

        def trickle():
            with open(mailbox, "wb") as pipe:
                for _ in range(int(seconds * 10)):
                    pipe.write(b"From a\nSubject: trickle\n\nbody\n")
                    pipe.flush()
                    time.sleep(0.1)

        for option in ["--progress", "--no-progress"]:
            out = os.path.join(work, "out")
            _, cpus[option], shown = timed_run([program, option], mailbox, out, trickle)
            shutil.rmtree(out)
            draws += shown.count(b"\x1b[K")
    return (cpus["--progress"] - cpus["--no-progress"]) / seconds, draws


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--baseline", help="an earlier build, run without options")
    parser.add_argument("--corpus", default="realistic-256", choices=sorted(CORPORA))
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--out-dir", default=None, help="where the files go (default: bench/work)")
    parser.add_argument("--seconds", type=float, default=10, help="of the trickling run")
    arguments = parser.parse_args()
    program = os.path.abspath(arguments.program)
    variants = {"--progress": [program, "--progress"], "--no-progress": [program, "--no-progress"]}
    if arguments.baseline:
        variants["baseline"] = [os.path.abspath(arguments.baseline)]
    mailbox = run.generate(arguments.corpus, CORPORA[arguments.corpus])
    base = arguments.out_dir or os.path.join(HERE, "work")
    os.makedirs(base, exist_ok=True)
    walls = {name: [] for name in variants}
    cpus = {name: [] for name in variants}
    draws = []
    names = list(variants)
    with tempfile.TemporaryDirectory(dir=base) as work:
        out = os.path.join(work, "out")
        # One warm-up round, then the rounds.
        for round_number in range(arguments.rounds + 1):
            shift = round_number % len(names)
            for name in names[shift:] + names[:shift]:
                wall, cpu, shown = timed_run(variants[name], mailbox, out)
                shutil.rmtree(out)
                if round_number == 0:
                    continue
                walls[name].append(wall)
                cpus[name].append(cpu)
                if name == "--progress":
                    draws.append(shown.count(b"\x1b[K"))
                elif shown:
                    sys.exit(f"{name} wrote {shown!r}")
    print(f"corpus {arguments.corpus}, {arguments.rounds} rounds, files in {base}")
    print("| run | median wall s | least | largest | median CPU s | wall / --no-progress: median"
          " | least | largest | CPU / --no-progress: median |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name in names:
        ratios = [a / b for a, b in zip(walls[name], walls["--no-progress"])]
        cpu_ratios = [a / b for a, b in zip(cpus[name], cpus["--no-progress"])]
        print(f"| {name} | {statistics.median(walls[name]):.3f} | {min(walls[name]):.3f} | "
              f"{max(walls[name]):.3f} | {statistics.median(cpus[name]):.3f} | "
              f"{statistics.median(ratios):.3f} | {min(ratios):.3f} | {max(ratios):.3f} | "
              f"{statistics.median(cpu_ratios):.3f} |")
    print(f"line drawn {min(draws)} to {max(draws)} times a run (and erased once)")
    cost, drawn = drawing_cost(program, base, arguments.seconds)
    print(f"drawing alone: {cost * 1000:.2f} ms of CPU a second ({drawn} draws and erases in "
          f"{arguments.seconds:g} s)")


main()
