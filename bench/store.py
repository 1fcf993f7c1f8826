#!/usr/bin/env python3
"""A mail store of many small mailboxes against one mailbox of the same messages, side by
side in interleaved rounds, with wall time and peak memory of each run:

    store.py MAILCLEAVE [--messages N] [--per-mailbox N] [--rounds N] [--work DIR]
             [--baseline OTHER]
    store.py MAILCLEAVE --zip-gib N [--work DIR]

The store is a Thunderbird-like tree three levels deep, each mailbox with its .msf, holding
--per-mailbox of the messages, in the order they stand in the one mailbox. Prints a Markdown
table; the ratio is taken round by round, the runs of a round in turned order every other
round. The store is also split as a zip (made by Python's zipfile, deflated), against
`unzip -p store.zip | git mailsplit -o DIR`, which loses the folders. With --baseline, another
build splits the store beside this one, its ratio taken round by round too. The floor is what one thread must spend on the store
whatever it splits: each folder made and opened, each mailbox read. With --zip-gib, the peak
memory and the time of one run over a Takeout-like zip: one mailbox entry of N GiB, deflated,
split as it is read."""
import argparse
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import generate  # noqa: E402


def messages(count):
    rng = random.Random("store")
    for index in range(count):
        subject = f"{rng.choice(generate.SUBJECTS)} {index % 50}"
        lines = generate.header(rng, index, subject) + ["", generate.words(rng, 60)]
        yield ("From user@example.org Sat Dec 20 12:00:00 2026\n" + "\n".join(lines) +
               "\n\n").encode()


def folder_of(index):
    """Where mailbox index stands: three levels deep below Inbox, ten mailboxes a folder."""
    return f"Inbox.sbd/g{index // 100}.sbd/h{index // 10 % 10}.sbd/m{index % 10}"


def make_inputs(work, count, per_mailbox):
    one = os.path.join(work, "one.mbox")
    store = os.path.join(work, "store")
    mailboxes = 0
    with open(one, "wb") as whole:
        box = None
        for index, message in enumerate(messages(count)):
            if index % per_mailbox == 0:
                if box:
                    box.close()
                path = os.path.join(store, folder_of(mailboxes))
                os.makedirs(os.path.dirname(path), exist_ok=True)
                box = open(path, "wb")
                open(path + ".msf", "wb").close()
                mailboxes += 1
            whole.write(message)
            box.write(message)
        box.close()
    return one, store, mailboxes


def floor(store, out):
    """Wall seconds of what one thread must do for each mailbox whatever the splitting: make
    its folder and open it, open and read the mailbox. Python's own cost is small beside
    these system calls."""
    start = time.perf_counter()
    os.mkdir(out)
    for root, directories, files in os.walk(store):
        directories.sort()
        relative = os.path.relpath(root, store).replace(".sbd", "")
        for name in sorted(files):
            if name.endswith(".msf"):
                continue
            folder = os.path.join(out, relative, name)
            os.makedirs(folder)
            os.close(os.open(folder, os.O_RDONLY | os.O_DIRECTORY))
            descriptor = os.open(os.path.join(root, name), os.O_RDONLY)
            while os.read(descriptor, 1 << 20):
                pass
            os.close(descriptor)
    return time.perf_counter() - start, 0.0


def timed(command, environment=None):
    """Wall seconds and peak resident MiB of one run."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               env={**os.environ, **(environment or {})})
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{' '.join(command)} failed: {process.stderr.read().decode()}")
    return wall, usage.ru_maxrss / 1024


def piped(out, archive):
    """Wall seconds of unzip -p ARCHIVE | git mailsplit -o OUT; peak memory is not taken."""
    os.mkdir(out)
    start = time.perf_counter()
    unzip = subprocess.Popen(["unzip", "-p", archive], stdout=subprocess.PIPE)
    split = subprocess.Popen(["git", "mailsplit", "-o" + out], stdin=unzip.stdout,
                             stdout=subprocess.DEVNULL)
    unzip.stdout.close()
    if split.wait() != 0 or unzip.wait() != 0:
        sys.exit("unzip -p | git mailsplit failed")
    return time.perf_counter() - start, 0.0


def zipped(store, path):
    """The store as a zip, deflated, its entries in the order of their names."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        for root, directories, files in os.walk(store):
            directories.sort()
            for name in sorted(files):
                full = os.path.join(root, name)
                archive.write(full, os.path.relpath(full, store))
    return path


def takeout_zip(work, gib):
    """A zip as Google Takeout makes it: Takeout/Mail/All mail Including Spam and Trash.mbox."""
    path = os.path.join(work, "takeout.zip")
    rng = random.Random("takeout")
    body = ("\n".join(generate.words(rng, 12) for _ in range(4000)) + "\n").encode()
    written, index = 0, 0
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as archive:
        with archive.open("Takeout/Mail/All mail Including Spam and Trash.mbox", "w",
                          force_zip64=True) as entry:
            while written < gib * 1024 ** 3:
                message = (f"From x@y Sat Dec 20 12:00:00 2026\nSubject: Takeout {index % 500}\n"
                           f"X-Gmail-Labels: Inbox\n\n").encode() + body
                entry.write(message)
                written += len(message)
                index += 1
    return path, written, index


def zip_run(args, work):
    path, size, count = takeout_zip(work, args.zip_gib)
    out = os.path.join(work, "out")
    wall, peak = timed([args.mailcleave, "-r", "-f", path, "-d", out])
    print(f"A Takeout-like zip: {size / 1024 ** 3:.2f} GiB of mail in one entry "
          f"({os.path.getsize(path) / 1024 ** 2:,.0f} MiB deflated), {count:,} messages\n")
    print("| run | wall s | peak MiB |\n|---|---|---|")
    print(f"| mailcleave -r -f takeout.zip | {wall:.1f} | {peak:.1f} |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mailcleave")
    parser.add_argument("--messages", type=int, default=60000)
    parser.add_argument("--per-mailbox", type=int, default=20)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--work")
    parser.add_argument("--zip-gib", type=float)
    parser.add_argument("--baseline")
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="store-", dir=os.path.join(HERE, "work")
                                         if os.path.isdir(os.path.join(HERE, "work")) else None)
    os.makedirs(work, exist_ok=True)
    if args.zip_gib:
        zip_run(args, work)
        if not args.work:
            shutil.rmtree(work)
        return
    one, store, mailboxes = make_inputs(work, args.messages, args.per_mailbox)
    archive = zipped(store, os.path.join(work, "store.zip"))
    out = os.path.join(work, "out")
    # The last of the store's runs: the main thread writing every file, to show what the
    # writers, shared across mailboxes, give.
    kinds = [("one", "one mailbox", lambda: timed([args.mailcleave, "-f", one, "-d", out])),
             ("store", "the store, -r",
              lambda: timed([args.mailcleave, "-r", "-f", store, "-d", out]))]
    if args.baseline:
        kinds.append(("baseline", "the store, -r, baseline build",
                      lambda: timed([args.baseline, "-r", "-f", store, "-d", out])))
    kinds += [("alone", "the store, -r, MAILCLEAVE_WRITERS=0",
               lambda: timed([args.mailcleave, "-r", "-f", store, "-d", out],
                             {"MAILCLEAVE_WRITERS": "0"})),
              ("zip", "the store as a zip, -r",
               lambda: timed([args.mailcleave, "-r", "-f", archive, "-d", out]))]
    if args.baseline:
        kinds.append(("zip-baseline", "the store as a zip, -r, baseline build",
                      lambda: timed([args.baseline, "-r", "-f", archive, "-d", out])))
    kinds += [("piped", "unzip -p store.zip \\| git mailsplit -o DIR", lambda: piped(out, archive)),
              ("floor", "floor: each folder made, each mailbox read, one thread",
               lambda: floor(store, out))]
    runs = {name: [] for name, _, _ in kinds}
    load = [os.getloadavg()[0]]
    for index in range(args.rounds):
        for name, _, run in (kinds if index % 2 == 0 else kinds[::-1]):
            shutil.rmtree(out, ignore_errors=True)
            runs[name].append(run())
    shutil.rmtree(out, ignore_errors=True)
    load.append(os.getloadavg()[0])
    print(f"{args.messages} messages; the store: {mailboxes} mailboxes of {args.per_mailbox}, "
          f"{args.rounds} interleaved rounds; load average {load[0]:.1f} before, {load[1]:.1f} "
          f"after, on {os.cpu_count()} processors\n")
    print("| run | wall s (median) | min | max | peak MiB (max) |")
    print("|---|---|---|---|---|")
    for name, label, _ in kinds:
        walls = [r[0] for r in runs[name]]
        peak = f"{max(r[1] for r in runs[name]):.1f}" if name not in ("floor", "piped") else "-"
        print(f"| {label} | {statistics.median(walls):.3f} | {min(walls):.3f} | {max(walls):.3f} "
              f"| {peak} |")
    print()
    pairs = [("store", "one", "store / one mailbox"),
             ("zip", "piped", "zip / unzip -p \\| git mailsplit")]
    if args.baseline:
        pairs += [("store", "baseline", "store / baseline's store"),
                  ("zip", "zip-baseline", "zip / baseline's zip")]
    for above, below, label in pairs:
        ratios = [a[0] / b[0] for a, b in zip(runs[above], runs[below])]
        print(f"{label}, round by round: median {statistics.median(ratios):.2f}x "
              f"(min {min(ratios):.2f}, max {max(ratios):.2f})  ")
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
