#!/usr/bin/env python3
"""--labels on a Takeout-like mailbox against the same run without it, side by side in
interleaved rounds, with wall time and peak memory of each run:

    labels.py MAILCLEAVE [--messages N] [--rounds N] [--work DIR]

The mailbox is what Takeout writes (CRLF, Gmail's separator lines, realistic messages of
generate.py) with an X-Gmail-Labels field on every message: Inbox or Sent, often Important or
Starred, one or two of 40 user labels (some nested), and the states Opened and a tab, about
three folder labels a message. Prints a Markdown table; the ratio is taken round by round."""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import generate  # noqa: E402

USER_LABELS = [f"Projects/P{index}" for index in range(10)] + \
    [f"Clients/C{index}/Invoices" for index in range(10)] + [f"L{index}" for index in range(20)]


def labels_of(rng):
    labels = [rng.choice(["Inbox", "Inbox", "Sent", "Archived"])]
    if rng.random() < 0.5:
        labels.append("Important")
    if rng.random() < 0.2:
        labels.append("Starred")
    labels += rng.sample(USER_LABELS, rng.choice([1, 1, 2]))
    labels += ["Opened", rng.choice(["Category Updates", "Category Personal", "Category Forums"])]
    rng.shuffle(labels)
    return ",".join(labels)


def make_mailbox(path, count):
    rng = random.Random("labels")
    folder_labels = 0
    with open(path, "wb") as out:
        for index in range(count):
            labels = labels_of(rng)
            folder_labels += sum(1 for label in labels.split(",")
                                 if label not in ("Opened",) and not label.startswith("Category"))
            lines = [f"X-GM-THRID: {1780000000000000000 + index}", "X-Gmail-Labels: " + labels]
            lines += generate.realistic_message(rng, index)
            out.write(b"From 1780000000000000000@xxx Sun Sep 03 02:07:29 +0000 2023\r\n")
            out.write(("\r\n".join(lines) + "\r\n\r\n").encode())
    return folder_labels / count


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
    parser.add_argument("program")
    parser.add_argument("--messages", type=int, default=20000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--work")
    arguments = parser.parse_args()
    work = tempfile.mkdtemp(dir=arguments.work, prefix="labels-bench-")
    try:
        mailbox = os.path.join(work, "takeout.mbox")
        average = make_mailbox(mailbox, arguments.messages)
        size = os.path.getsize(mailbox) / 1024 ** 2
        runs = {"without --labels": [], "--labels": []}
        for round_ in range(arguments.rounds):
            for name, options in (("without --labels", []), ("--labels", ["--labels"])):
                out = os.path.join(work, "out")
                runs[name].append(timed([arguments.program] + options +
                                        ["-f", mailbox, "-d", out]))
                shutil.rmtree(out)
        ratios = [with_[0] / without[0] for with_, without in
                  zip(runs["--labels"], runs["without --labels"])]
        print(f"{arguments.messages} messages, {size:.0f} MiB, {average:.2f} folder labels a "
              f"message, {arguments.rounds} rounds, output in {work}\n")
        print("| run | median s | peak MiB |\n|---|---|---|")
        for name, results in runs.items():
            print(f"| {name} | {statistics.median(r[0] for r in results):.2f} | "
                  f"{max(r[1] for r in results):.1f} |")
        print(f"\n--labels / without, round by round: median {statistics.median(ratios):.2f}, "
              f"worst {max(ratios):.2f}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
