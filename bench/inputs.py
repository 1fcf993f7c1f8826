#!/usr/bin/env python3
"""Times mailcleave on a mailbox from standard input and on the mailbox compressed with each
format, against splitting the plain file, decompressing alone with the format's own tool, and
the pipeline a user would write (TOOL -dc X | mailcleave -f -), in interleaved rounds, and
prints a Markdown report with the ratios that matter and the tools' versions:
    inputs.py MAILCLEAVE [--corpus NAME] [--rounds N] [--formats gzip,...] [--out-dir DIR]
The compressed corpora are made next to the plain one on first use."""
import argparse
import datetime
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import time

import run

# format: suffix, the command that compresses (to standard output), the tool's name
FORMATS = {
    "gzip": (".gz", ["gzip", "-6", "-c"], "gzip"),
    "bzip2": (".bz2", ["bzip2", "-9", "-c"], "bzip2"),
    "xz": (".xz", ["xz", "-6", "-T4", "-c"], "xz"),
    "zstd": (".zst", ["zstd", "-3", "-q", "-c"], "zstd"),
}


def compressed(box, format):
    suffix, command, _ = FORMATS[format]
    path = box + suffix
    if not os.path.exists(path):
        print(f"compressing {os.path.basename(path)} ...", file=sys.stderr)
        with open(box, "rb") as source, open(path + ".tmp", "wb") as target:
            subprocess.run(command, stdin=source, stdout=target, check=True)
        os.rename(path + ".tmp", path)
    return path


def timed(shell_command, out):
    """Wall seconds and peak resident memory (MiB, the largest process) of one shell command."""
    memory_file = os.path.join(run.WORK, "memory")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    start = time.perf_counter()
    status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", memory_file, "sh", "-c", shell_command],
                             stdin=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    shutil.rmtree(out)
    if status != 0:
        sys.exit(f"{shell_command} failed with status {status}")
    with open(memory_file) as f:
        return wall, int(f.read().split()[-1]) / 1024


def version(command):
    result = subprocess.run(command, capture_output=True, text=True)
    return (result.stdout + result.stderr).strip().splitlines()[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mailcleave")
    parser.add_argument("--corpus", default="realistic-256")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--formats", default=",".join(FORMATS))
    parser.add_argument("--out-dir", default=run.WORK, help="where the files are written")
    args = parser.parse_args()
    os.makedirs(run.WORK, exist_ok=True)
    mailcleave = os.path.abspath(args.mailcleave)
    corpus = {name: arguments for name, arguments, _ in run.CORPORA + run.QUICK}
    box = run.generate(args.corpus, corpus[args.corpus])
    out = os.path.join(args.out_dir, "out")
    formats = [f for f in args.formats.split(",") if f]

    split = f"{mailcleave} -f {box} -d {out}"
    commands = {"split the file": split, "standard input": f"cat {box} | {mailcleave} -f - -d {out}"}
    for format in formats:
        packed = compressed(box, format)
        tool = FORMATS[format][2]
        commands[f"{format}: {tool} -dc alone"] = f"{tool} -dc {packed} >/dev/null"
        commands[f"{format}: the file"] = f"{mailcleave} -f {packed} -d {out}"
        commands[f"{format}: standard input"] = f"cat {packed} | {mailcleave} -f - -d {out}"
        commands[f"{format}: {tool} -dc | mailcleave"] = f"{tool} -dc {packed} | {mailcleave} -f - -d {out}"

    rng = random.Random(1)
    samples = {name: [] for name in commands}
    for _ in range(args.rounds):
        order = list(commands)
        rng.shuffle(order)
        for name in order:
            samples[name].append(timed(commands[name], out))

    median = {name: statistics.median(w for w, _ in runs) for name, runs in samples.items()}
    peak = {name: max(m for _, m in runs) for name, runs in samples.items()}
    lines = [f"Run of {datetime.datetime.now():%Y-%m-%d %H:%M} on {platform.node()} "
             f"({os.cpu_count()} cores, {platform.platform()}), {args.corpus} "
             f"({os.path.getsize(box) / 2**20:.0f} MiB), {args.rounds} interleaved rounds, files written "
             f"to {run.file_system(args.out_dir)}; medians with min-max in seconds, peak resident memory "
             "in MiB of the largest process.", "",
             f"`{version([mailcleave, '-V'])}`; " + "; ".join(
                 f"`{version([FORMATS[f][2], '--version'])}`" for f in formats), "",
             "| run | median s | min-max s | peak MiB |", "|---|---|---|---|"]
    for name, runs in samples.items():
        walls = [w for w, _ in runs]
        lines.append(f"| {name.replace('|', chr(92) + '|')} | {median[name]:.3f} | "
                     f"{min(walls):.3f}-{max(walls):.3f} | {peak[name]:.0f} |")
    lines += ["", "| goal | ratio | at most |", "|---|---|---|",
              f"| standard input / the file | {median['standard input'] / median['split the file']:.2f} | 1.05 |"]
    for format in formats:
        tool = FORMATS[format][2]
        alone = median[f"{format}: {tool} -dc alone"]
        mine = median[f"{format}: the file"]
        lines.append(f"| {format}: the file / max({tool} -dc, split) | "
                     f"{mine / max(alone, median['split the file']):.2f} | 1.15 |")
        lines.append(f"| {format}: the file / {tool} -dc \\| mailcleave | "
                     f"{mine / median[f'{format}: {tool} -dc | mailcleave']:.2f} | 1.00 |")
        if format == "gzip":
            lines.append(f"| gzip: the file / gzip -dc alone | {mine / alone:.2f} | 0.50 |")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
