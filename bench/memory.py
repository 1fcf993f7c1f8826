#!/usr/bin/env python3
"""Peak resident memory of mailcleave on inputs that once made it grow, and on mailboxes through
standard input and compressed with each format, measured with GNU time; prints a Markdown table and fails when one passes the limit (with many distinct subjects: the
limit and 40 bytes for each, what the record of names handed out may take):
    memory.py MAILCLEAVE [--work DIR] [--limit-mib N] [--quick]
The inputs are made on the fly in DIR (default: a new directory below bench/work/), which
needs about 6 GiB free (a tenth of that with --quick)."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MIB = 1024 * 1024


def write_repeated(path, head, unit, total):
    """Writes head, then unit over and over up to total bytes."""
    block = unit * max(1, MIB // len(unit))
    with open(path, "wb") as out:
        out.write(head)
        written = len(head)
        while written < total:
            piece = block[: total - written]
            out.write(piece)
            written += len(piece)


def write_distinct_subjects(path, count):
    """count small messages whose subjects all give names of their own, 27 bytes long."""
    with open(path, "wb") as out:
        for start in range(0, count, 10000):
            out.write(b"".join(b"From x\nSubject: Weekly report %07d for the team\n\nbody\n" % index
                               for index in range(start, min(count, start + 10000))))


def fill_directory(path, entries):
    os.makedirs(path)
    for index in range(entries):
        os.close(os.open(os.path.join(path, f"m{index:07d}.eml"), os.O_CREAT | os.O_WRONLY, 0o644))


def write_compressed(path, size, command):
    """Writes a mailbox of size bytes of small messages, through command, which compresses."""
    with open(path, "wb") as out:
        compressor = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=out)
        message = b"From x\nSubject: compressed\n\n" + b"a line of the body\n" * 200
        block = message * max(1, MIB // len(message))
        for _ in range(max(1, size // len(block))):
            compressor.stdin.write(block)
        compressor.stdin.close()
        if compressor.wait() != 0:
            sys.exit(f"{command[0]} failed")


def peak_mib(program, mailbox, out, piped=False, options=()):
    """The peak (MiB) and wall seconds of mailcleave's run (the largest process: cat is small
    beside it)."""
    command = ["sh", "-c", 'cat "$1" | "$0" -f - -d "$2"', program, mailbox, out] if piped else \
        [program, *options, "-f", mailbox, "-d", out]
    with tempfile.NamedTemporaryFile() as report:
        status = subprocess.call(["/usr/bin/time", "-f", "%M %e", "-o", report.name, *command])
        if status != 0:
            sys.exit(f"mailcleave failed on {mailbox}: status {status}")
        peak, seconds = open(report.name).read().split()[-2:]
        return int(peak) / 1024, float(seconds)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mailcleave")
    parser.add_argument("--work")
    parser.add_argument("--limit-mib", type=float, default=32)
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args()
    scale = 10 if args.quick else 1
    os.makedirs(os.path.join(HERE, "work"), exist_ok=True)
    work = args.work or tempfile.mkdtemp(prefix="memory-", dir=os.path.join(HERE, "work"))
    small = b"".join(b"From x\nSubject: small %d\n\nbody\n" % index for index in range(1000))
    distinct = 1000000 // scale
    # name, size, how to make it, entries in the output directory before, bytes allowed above
    # the limit, and whether it comes through a pipe (-f -)
    cases = [
        ("no line feed at all", 1024 * MIB // scale,
         lambda path, size: write_repeated(path, b"Subject: none\n", b"x", size), None, 0),
        ("a header that never ends", 512 * MIB // scale,
         lambda path, size: write_repeated(path, b"", b"X-Header: " + b"h" * 60 + b"\n", size),
         None, 0),
        ("one Subject line", 256 * MIB // scale,
         lambda path, size: write_repeated(path, b"Subject: ", b"subject ", size), None, 0),
        ("1,000 messages into 300,000 entries", len(small),
         lambda path, size: open(path, "wb").write(small), 300000 // scale, 0),
        ("1,000 messages into 1,000,000 entries", len(small),
         lambda path, size: open(path, "wb").write(small), 1000000 // scale, 0),
        (f"{distinct:,} distinct subjects", distinct,
         lambda path, count: write_distinct_subjects(path, count), None, 40 * distinct),
        ("no line feed, through a pipe", 1024 * MIB // scale,
         lambda path, size: write_repeated(path, b"Subject: none\n", b"x", size), None, 0, True),
        ("a line of `>` under -u", 50 * 1000 * 1000 // scale,
         lambda path, size: write_repeated(path, b"From x\nSubject: q\n\n", b">", size), None, 0,
         False, ["-u"]),
        ("a line of blanks under --thunderbird", 50 * 1000 * 1000 // scale,
         lambda path, size: write_repeated(path, b"From x\nSubject: q\n\n", b" ", size), None, 0,
         False, ["--thunderbird"]),
    ]
    for format, command in [("gzip", ["gzip", "-1", "-c"]), ("bzip2", ["bzip2", "-1", "-c"]),
                            ("xz", ["xz", "-1", "-c"]), ("zstd", ["zstd", "-1", "-q", "-c"])]:
        for piped in (False, True):
            cases.append((f"{format}-compressed small messages{', through a pipe' if piped else ''}",
                          1024 * MIB // scale,
                          lambda path, size, command=command: write_compressed(path, size, command),
                          None, 0, piped))
    rows, worst = [], 0.0
    try:
        for index, (name, size, make, entries, allowed, *rest) in enumerate(cases):
            piped, options = (rest + [False, []][len(rest):])[:2]
            mailbox = os.path.join(work, f"case{index}.mbox")
            out = os.path.join(work, f"out{index}")
            make(mailbox, size)
            if entries:
                fill_directory(out, entries)
            peak, seconds = peak_mib(args.mailcleave, mailbox, out, piped, options)
            worst = max(worst, peak - allowed / MIB)
            detail = (f"{entries:,} entries before" if entries else
                      f"{os.path.getsize(mailbox) / MIB:,.0f} MiB")
            if "compressed" in name:
                detail = f"{size / MIB:,.0f} MiB, {os.path.getsize(mailbox) / MIB:,.1f} MiB compressed"
            rows.append(f"| {name} | {detail} | {peak:.1f} | {seconds:.2f} |")
            os.remove(mailbox)
            shutil.rmtree(out)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    print("| input | size | peak resident memory (MiB) | seconds |")
    print("|---|---|---|---|")
    print("\n".join(rows))
    if worst > args.limit_mib:
        sys.exit(f"peak memory {worst:.1f} MiB (less what is allowed above) passes the limit"
                 f" of {args.limit_mib} MiB")


if __name__ == "__main__":
    main()
