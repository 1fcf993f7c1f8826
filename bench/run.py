#!/usr/bin/env python3
"""Times mailcleave against its peers on generated mailboxes, interleaved, and prints a
Markdown report (chart.py draws it):
    run.py MAILCLEAVE FLOOR LIMIT [--rounds N] [--quick] [--only NAME,...] [--out-dir DIR]
          [--baseline MAILCLEAVE] [--writers N,...] [--tools NAME,...]"""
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

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
WORK = os.path.join(HERE, "work")

# name, generator arguments, whether the slow peers (formail, Python) run in every round
CORPORA = [
    ("realistic-256", ["realistic", "256"], False),
    ("realistic-256-crlf", ["realistic", "256", "--crlf"], False),
    ("realistic-1024", ["realistic", "1024"], False),
    ("same-subject-20000", ["same-subject", "20000"], False),
    ("distinct-20000", ["distinct", "20000"], False),
    ("no-subject-20000", ["no-subject", "20000"], False),
    ("giant-200", ["giant", "200"], True),
    ("long-line-25", ["long-line", "25"], True),
    ("long-line-50", ["long-line", "50"], True),
    # Takeout-sized, for the scale figure; only when named with --only.
    ("realistic-4096", ["realistic", "4096"], False),
]
ON_REQUEST = {"realistic-4096"}
QUICK = [("quick-realistic-4", ["realistic", "4"], True), ("quick-same-subject-500", ["same-subject", "500"], True)]


# Tools that time themselves: they print the seconds of the part that counts.
SELF_TIMED = {"limit", "limit plain"}


def tools(mailcleave, floor, limit, baseline):
    found = {
        "mailcleave": lambda box, out: ([mailcleave, "-f", box, "-d", out], None, None),
        "git mailsplit": lambda box, out: (["git", "mailsplit", "-o" + out, box], None, None),
        "formail": lambda box, out: (["formail", "-ds", "sh", "-c", 'exec cat >"$FILENO"'], box, out),
        "python mailbox": lambda box, out: ([sys.executable, os.path.join(HERE, "python_split.py"), box, out],
                                            None, None),
        "floor": lambda box, out: ([floor, box, out], None, None),
        "limit": lambda box, out: ([limit, box, out], None, None),
        "limit plain": lambda box, out: ([limit, box, out, "plain"], None, None),
    }
    if baseline:
        found["mailcleave before"] = lambda box, out: ([baseline, "-f", box, "-d", out], None, None)
    return found


def run_once(command, stdin_path, cwd, self_timed):
    """Wall seconds and peak resident memory (MiB) of one run. The memory is measured by
    GNU time: a child forked from this Python process would inherit its high-water mark."""
    memory_file = os.path.join(WORK, "memory")
    output_file = os.path.join(WORK, "output")
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    start = time.perf_counter()
    with open(output_file, "wb") as output:
        status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", memory_file, *command],
                                 stdin=stdin, stdout=output, cwd=cwd)
    wall = time.perf_counter() - start
    if self_timed:
        with open(output_file) as f:
            wall = float(f.read().split()[-1])
    if stdin_path:
        stdin.close()
    if status != 0:
        sys.exit(f"{command[0]} failed with status {status}")
    with open(memory_file) as f:
        return wall, int(f.read().split()[-1]) / 1024


def generate(name, arguments):
    os.makedirs(CORPUS, exist_ok=True)
    path = os.path.join(CORPUS, name + ".mbox")
    if not os.path.exists(path):
        print(f"generating {name} ...", file=sys.stderr)
        subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), *arguments, path + ".tmp"], check=True)
        os.rename(path + ".tmp", path)
    return path


def messages_in(path):
    count = 0
    with open(path, "rb") as f:
        for line in f:
            count += line.startswith(b"From ")
    return count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mailcleave")
    parser.add_argument("floor")
    parser.add_argument("limit")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--quick", action="store_true", help="a smoke run on tiny corpora")
    parser.add_argument("--only", default="", help="comma-separated corpus names")
    parser.add_argument("--out-dir", default=WORK, help="where the files are written")
    parser.add_argument("--baseline", help="another mailcleave, to time beside this one")
    parser.add_argument("--writers", default="",
                        help="comma-separated numbers of writer threads to time mailcleave with too")
    parser.add_argument("--tools", default="", help="comma-separated tools to time (default: all)")
    args = parser.parse_args()
    corpora = QUICK if args.quick else CORPORA
    if args.only:
        corpora = [c for c in corpora if c[0] in args.only.split(",")]
    else:
        corpora = [c for c in corpora if c[0] not in ON_REQUEST]
    peers = tools(os.path.abspath(args.mailcleave), os.path.abspath(args.floor),
                  os.path.abspath(args.limit), args.baseline and os.path.abspath(args.baseline))
    for count in filter(None, args.writers.split(",")):
        peers[f"mailcleave {count} writers"] = (
            lambda box, out, count=count: (["env", f"MAILCLEAVE_WRITERS={count}",
                                            os.path.abspath(args.mailcleave), "-f", box, "-d", out],
                                           None, None))
    if args.tools:
        wanted = args.tools.split(",")
        peers = {tool: run for tool, run in peers.items()
                 if tool in wanted or tool.startswith("mailcleave ")}
    rng = random.Random(1)
    results = {}
    for name, arguments, slow_every_round in corpora:
        box = generate(name, arguments)
        samples = {tool: [] for tool in peers}
        for round_number in range(args.rounds):
            order = list(peers)
            rng.shuffle(order)
            for tool in order:
                if tool in ("formail", "python mailbox") and round_number > 0 and not slow_every_round:
                    continue
                out = os.path.join(args.out_dir, "out")
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                command, stdin_path, cwd = peers[tool](box, out)
                samples[tool].append(run_once(command, stdin_path, cwd, tool in SELF_TIMED))
                shutil.rmtree(out)
        results[name] = (os.path.getsize(box), messages_in(box), samples)
        print(f"{name}: done", file=sys.stderr)
    print(report(results, args.rounds, args.out_dir))


def file_system(path):
    """The type of the file system that holds path, as the kernel names it."""
    best, kind = "", "?"
    with open("/proc/mounts") as mounts:
        for line in mounts:
            fields = line.split()
            if os.path.abspath(path).startswith(fields[1]) and len(fields[1]) > len(best):
                best, kind = fields[1], fields[2]
    return kind


def report(results, rounds, out_dir):
    lines = [f"Run of {datetime.datetime.now():%Y-%m-%d %H:%M} on {platform.node()} "
             f"({os.cpu_count()} cores, {platform.platform()}), {rounds} interleaved rounds, "
             f"files written to {file_system(out_dir)}; the limit times only its writing (as mailcleave "
             "creates files, or plain: exclusive open, write, close); "
             "medians with min-max in seconds, peak resident memory in MiB, "
             "ratio = median / git mailsplit's median.", ""]
    for name, (size, count, samples) in results.items():
        base = statistics.median(w for w, _ in samples["git mailsplit"])
        lines += [f"### {name} ({size / 2**20:.0f} MiB, {count} messages)", "",
                  "| tool | median s | min-max s | runs | peak MiB | ratio |", "|---|---|---|---|---|---|"]
        for tool, runs in samples.items():
            walls = [w for w, _ in runs]
            median = statistics.median(walls)
            lines.append(f"| {tool} | {median:.3f} | {min(walls):.3f}-{max(walls):.3f} | {len(runs)} | "
                         f"{max(m for _, m in runs):.0f} | {median / base:.2f} |")
        lines.append("")
    return "\n".join(lines)


if __name__ == "__main__":
    main()
