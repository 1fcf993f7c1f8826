#!/usr/bin/env python3
"""What the progress line costs: the same split with --progress and with --no-progress, standard
error on a pseudo-terminal for both, in interleaved rounds; each run writes into a new
directory, removed untimed after it. Prints the medians, the ratio of each pair (its median,
least and largest) and how often the line was drawn.
    bench/progress.py MAILCLEAVE [--corpus realistic-256] [--rounds 11] [--out-dir DIR]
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

HERE = os.path.dirname(os.path.abspath(__file__))
CORPORA = {"realistic-256": ["realistic", "256"], "realistic-1024": ["realistic", "1024"]}


def corpus(name):
    path = os.path.join(HERE, "corpus", name + ".mbox")
    if not os.path.exists(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), *CORPORA[name],
                        path + ".tmp"], check=True)
        os.rename(path + ".tmp", path)
    return path


def timed_run(program, option, mailbox, out):
    """Wall seconds of one run, and what it wrote to its terminal."""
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
    status = subprocess.run([program, option, "-f", mailbox, "-d", out], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=terminal,
                            env={**os.environ, "TERM": "xterm"}).returncode
    wall = time.perf_counter() - start
    os.close(terminal)
    reader.join()
    os.close(master)
    if status != 0:
        sys.exit(f"{program} {option} failed with status {status}: {b''.join(shown)!r}")
    return wall, b"".join(shown)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--corpus", default="realistic-256", choices=sorted(CORPORA))
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--out-dir", default=None, help="where the files go (default: bench/work)")
    arguments = parser.parse_args()
    program = os.path.abspath(arguments.program)
    mailbox = corpus(arguments.corpus)
    base = arguments.out_dir or os.path.join(HERE, "work")
    os.makedirs(base, exist_ok=True)
    walls = {"--progress": [], "--no-progress": []}
    draws = []
    with tempfile.TemporaryDirectory(dir=base) as work:
        out = os.path.join(work, "out")
        # One warm-up of each, then the rounds, each option first in turn.
        for round_number in range(arguments.rounds + 1):
            order = ["--progress", "--no-progress"][::1 if round_number % 2 else -1]
            for option in order:
                wall, shown = timed_run(program, option, mailbox, out)
                shutil.rmtree(out)
                if round_number == 0:
                    continue
                walls[option].append(wall)
                if option == "--progress":
                    draws.append(shown.count(b"\x1b[K"))
                elif shown:
                    sys.exit(f"--no-progress wrote {shown!r}")
    ratios = [a / b for a, b in zip(walls["--progress"], walls["--no-progress"])]
    print(f"corpus {arguments.corpus}, {arguments.rounds} rounds, files in {base}")
    print("| run | median wall s | least | largest |")
    print("|---|---|---|---|")
    for option, values in walls.items():
        print(f"| {option} | {statistics.median(values):.3f} | {min(values):.3f} | {max(values):.3f} |")
    print(f"| ratio, pair by pair | {statistics.median(ratios):.3f} | {min(ratios):.3f} | "
          f"{max(ratios):.3f} |")
    print(f"line drawn (and erased) {min(draws)} to {max(draws)} times a run")


main()
