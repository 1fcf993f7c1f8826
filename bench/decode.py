#!/usr/bin/env python3
"""Times the decoders that work on several threads against the pipeline a user would build
with the format's own parallel tool, and standard input against the file, in interleaved
rounds (A B A B ...), and prints each pair's median ratio with its spread:
    decode.py MAILCLEAVE [--rounds N] [--out-dir DIR] [--goals xz,bzip2,pbzip2,repeated,pipe]
        [--before OLD-MAILCLEAVE] [--xz-threads 1,3,6,15]
xz: a file of 1 GiB of mixed mail written by xz -T0 (blocks of 24 MiB) against
xz -T0 -dc FILE | mailcleave -f - (goal 1.1); bzip2: one stream written by bzip2 -9, and
pbzip2: a stream for each block, against lbzip2 -dc FILE | mailcleave -f - (goal 1.2); pipe:
cat FILE | mailcleave -f - against the file, 2,000 messages of 256 KiB (goal 1.05); repeated:
one message 200,000 times, which bzip2 packs 2,400 to one, for the memory its blocks take.
--before times an older build's A in the same rounds (C, with C/B and its peak memory).
--xz-threads times xz -TN -dc FILE | mailcleave -f - for each N, with xz's own peak memory:
what each block decoded side by side costs. Every run writes into a fresh directory below
--out-dir (tmpfs for the pipe goal: /dev/shm)."""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys

import inputs
import run


def large_messages(path):
    """2,000 messages of 256 KiB of text lines."""
    if os.path.exists(path):
        return path
    rng = random.Random(5)
    words = "the of and to in is that for it as was with be by on not meeting report patch".split()
    with open(path + ".tmp", "wb") as f:
        for index in range(2000):
            body = bytearray()
            while len(body) < 256 * 1024:
                body += (" ".join(rng.choice(words) for _ in range(12)) + "\n").encode()
            f.write(f"From s{index}@example.org Mon Dec 21 13:00:00 2026\nSubject: Large {index}\n\n".encode()
                    + bytes(body) + b"\n")
    os.rename(path + ".tmp", path)
    return path


def repeated(path):
    """One message of 2.4 KB 200,000 times, as a list's digests repeat themselves."""
    if not os.path.exists(path):
        message = (b"From list@example.org Mon Dec 21 13:00:00 2026\nSubject: Same report\n\n"
                   + b"The same lines every time, as a list that sends one digest.\n" * 40)
        with open(path + ".tmp", "wb") as f:
            for _ in range(200):
                f.write(message * 1000)
        os.rename(path + ".tmp", path)
    return path


def packed(box, suffix, command):
    path = box + suffix
    if not os.path.exists(path):
        print(f"writing {os.path.basename(path)} ...", file=sys.stderr)
        with open(path + ".tmp", "wb") as target:
            subprocess.run(command + [box], stdout=target, check=True)
        os.rename(path + ".tmp", path)
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mailcleave")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--out-dir", default="/dev/shm")
    parser.add_argument("--goals", default="xz,bzip2,pbzip2,repeated,pipe")
    parser.add_argument("--before", help="an older build, timed in the same rounds")
    parser.add_argument("--xz-threads", help="thread counts for xz -TN -dc FILE | mailcleave")
    args = parser.parse_args()
    for tool in ("xz", "lbzip2", "pbzip2", "bzip2"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing (apt-get install lbzip2 pbzip2 xz-utils bzip2)")
    os.makedirs(run.WORK, exist_ok=True)
    mc = os.path.abspath(args.mailcleave)
    out = os.path.join(args.out_dir, "mailcleave-decode-out")
    box = run.generate("realistic-1024", ["realistic", "1024"])
    goals = {}
    wanted = args.goals.split(",")
    if "xz" in wanted:
        xz = packed(box, ".T0.xz", ["xz", "-T0", "-6", "-c"])
        goals["xz -T0 file / xz -T0 -dc | mailcleave"] = (
            f"{mc} -f {xz} -d {out} --no-progress",
            f"xz -T0 -dc {xz} | {mc} -f - -d {out} --no-progress", 1.1)
    for goal, suffix, command in (("bzip2", ".bz2", ["bzip2", "-9", "-c"]),
                                  ("pbzip2", ".pbzip2.bz2", ["pbzip2", "-9", "-c"])):
        if goal in wanted:
            bz = packed(box, suffix, command)
            goals[f"{goal} file / lbzip2 -dc | mailcleave"] = (
                f"{mc} -f {bz} -d {out} --no-progress",
                f"lbzip2 -dc {bz} | {mc} -f - -d {out} --no-progress", 1.2)
    if "repeated" in wanted:
        bz = packed(repeated(os.path.join(run.CORPUS, "repeated.mbox")), ".bz2", ["bzip2", "-9", "-c"])
        goals["repeated bzip2 file / lbzip2 -dc | mailcleave"] = (
            f"{mc} -f {bz} -d {out} --no-progress",
            f"lbzip2 -dc {bz} | {mc} -f - -d {out} --no-progress", 1.2)
    if "pipe" in wanted:
        large = large_messages(os.path.join(run.CORPUS, "large-256k.mbox"))
        goals["cat FILE | mailcleave -f - / the file"] = (
            f"cat {large} | {mc} -f - -d {out} --no-progress", f"{mc} -f {large} -d {out} --no-progress", 1.05)

    print(f"{args.rounds} interleaved rounds, files written to {run.file_system(args.out_dir)}, "
          f"load before: {open('/proc/loadavg').read().split()[:3]}")
    before = os.path.abspath(args.before) if args.before else None
    print("| goal | A median s | B median s | A/B median | A/B min-max | A peak MiB | at most |"
          + (" C (before) median s | C/B median (min-max) | C peak MiB |" if before else ""))
    print("|---|---|---|---|---|---|---|" + ("---|---|---|" if before else ""))
    for name, (a, b, most) in goals.items():
        c = a.replace(mc, before, 1) if before else None
        for command in (a, b, c):
            if command:
                inputs.timed(command, out)
        ratios, walls_a, walls_b, peak = [], [], [], 0
        walls_c, ratios_c, peak_c = [], [], 0
        for _ in range(args.rounds):
            wall_a, memory = inputs.timed(a, out)
            wall_b, _ = inputs.timed(b, out)
            ratios.append(wall_a / wall_b)
            walls_a.append(wall_a)
            walls_b.append(wall_b)
            peak = max(peak, memory)
            if c:
                wall_c, memory_c = inputs.timed(c, out)
                walls_c.append(wall_c)
                ratios_c.append(wall_c / wall_b)
                peak_c = max(peak_c, memory_c)
        row = (f"| {name.replace('|', chr(92) + '|')} | {statistics.median(walls_a):.2f} | "
               f"{statistics.median(walls_b):.2f} | {statistics.median(ratios):.2f} | "
               f"{min(ratios):.2f}-{max(ratios):.2f} | {peak:.0f} | {most} |")
        if c:
            row += (f" {statistics.median(walls_c):.2f} | {statistics.median(ratios_c):.2f} "
                    f"({min(ratios_c):.2f}-{max(ratios_c):.2f}) | {peak_c:.0f} |")
        print(row)
    if args.xz_threads:
        xz = packed(box, ".T0.xz", ["xz", "-T0", "-6", "-c"])
        print("\n| xz -TN -dc FILE \\| mailcleave -f - | median s (min-max) | xz peak MiB |")
        print("|---|---|---|")
        for threads in args.xz_threads.split(","):
            command = f"xz -T{threads} -dc {xz} | {mc} -f - -d {out} --no-progress"
            inputs.timed(command, out)
            walls, peak = [], 0
            for _ in range(args.rounds):
                wall, _ = inputs.timed(command, out)
                walls.append(wall)
                # xz's own peak, apart from the splitter's.
                peak = max(peak, inputs.timed(f"xz -T{threads} -dc {xz} >/dev/null", out)[1])
            print(f"| {threads} | {statistics.median(walls):.2f} ({min(walls):.2f}-{max(walls):.2f}) | {peak:.0f} |")
    print(f"load after: {open('/proc/loadavg').read().split()[:3]}")


if __name__ == "__main__":
    main()
