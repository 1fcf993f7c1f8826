#!/usr/bin/env python3
"""What a label folder's hard links cost the file system alone, with nothing of mailcleave:
20,000 files of 1,000 bytes in one folder, then about 1.5 links each into 41 other folders
(half into one, each into one of 40), as --labels makes them for a Takeout mailbox, made by one
thread and by three at once (os.link lets go of Python's lock, so the kernel's share is what
the threads share):

    link_floor.py DIR [--rounds N]

DIR is made anew and removed; put it on the file system to measure (ext4, tmpfs)."""
import argparse
import os
import random
import shutil
import threading
import time

FILES = 20000


def setup(base):
    shutil.rmtree(base, ignore_errors=True)
    for folder in ["Inbox", "Important"] + [f"L{index}" for index in range(40)]:
        os.makedirs(os.path.join(base, folder))
    for index in range(FILES):
        with open(os.path.join(base, "Inbox", f"{index}.eml"), "wb") as f:
            f.write(b"x" * 1000)
    rng = random.Random(1)
    return [(index, (["Important"] if rng.random() < 0.5 else []) + [f"L{rng.randrange(40)}"])
            for index in range(FILES)]


def link(base, jobs):
    for index, folders in jobs:
        for folder in folders:
            os.link(os.path.join(base, "Inbox", f"{index}.eml"),
                    os.path.join(base, folder, f"{index}.eml"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    try:
        for _ in range(args.rounds):
            for threads in (1, 3):
                jobs = setup(args.dir)
                links = sum(len(folders) for _, folders in jobs)
                workers = [threading.Thread(target=link, args=(args.dir, jobs[start::threads]))
                           for start in range(threads)]
                started = time.perf_counter()
                for worker in workers:
                    worker.start()
                for worker in workers:
                    worker.join()
                seconds = time.perf_counter() - started
                print(f"{threads} thread(s): {links} links in {seconds:.3f} s, "
                      f"{seconds / links * 1e6:.1f} µs each", flush=True)
    finally:
        shutil.rmtree(args.dir, ignore_errors=True)


main()
