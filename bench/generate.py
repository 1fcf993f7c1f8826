#!/usr/bin/env python3
"""Writes a deterministic benchmark mailbox.

    generate.py realistic SIZE_MB [--crlf] OUT    mail as people have it
    generate.py same-subject N OUT                N small messages of one subject
    generate.py distinct N OUT                    N small messages, every subject new
    generate.py no-subject N OUT                  N small messages without subject
    generate.py giant SIZE_MB OUT                 one message of SIZE_MB
    generate.py long-line SIZE_MB OUT             one message holding one line of SIZE_MB
"""
import base64
import math
import random
import sys

WORDS = ("the of and to in is that for it as was with be by on not he this are or his from at "
         "which but have an they you were her she there been one all we their has would when if "
         "will more so about can said them some could into than then its time only new like "
         "meeting report patch release server build error update review budget schedule").split()
SUBJECTS = ["Weekly status", "Build failed on main", "Lunch?", "Quarterly report",
            "Your order has shipped", "Meeting notes", "Cron <root@host> run-parts /etc/cron.daily",
            "[list] Proposal: new release process", "Invoice", "Question about the API"]


def words(rng, count):
    return " ".join(rng.choice(WORDS) for _ in range(count))


def text_lines(rng, size):
    lines, total = [], 0
    while total < size:
        line = words(rng, rng.randint(3, 13))
        roll = rng.random()
        if roll < 0.01:
            line = ">From " + line  # quoted by the writer
        elif roll < 0.05:
            line = "> " + line
        elif roll < 0.08:
            line = ""
        lines.append(line)
        total += len(line) + 1
    return lines


def header(rng, index, subject):
    lines = [f"Return-Path: <user{rng.randint(1, 500)}@example.org>"]
    for hop in range(rng.randint(3, 6)):
        lines.append(f"Received: from mx{hop}.example.net (mx{hop}.example.net [192.0.2.{hop + 1}])")
        lines.append(f"\tby relay.example.com with ESMTPS id {rng.getrandbits(48):012x}")
        lines.append(f"\tfor <me@example.com>; Sat, 20 Dec 2026 12:{hop:02d}:00 +0000")
    lines += [f"Date: Sat, 20 Dec 2026 12:00:{index % 60:02d} +0000",
              f"From: User {rng.randint(1, 500)} <user{rng.randint(1, 500)}@example.org>",
              "To: Me <me@example.com>"]
    if subject is not None:
        lines.append("Subject: " + subject)
    lines += [f"Message-ID: <{index}.{rng.getrandbits(32):08x}@example.org>", "MIME-Version: 1.0"]
    return lines


def realistic_message(rng, index):
    roll = rng.random()
    if roll < 0.5:
        subject = rng.choice(SUBJECTS)
    elif roll < 0.7:
        subject = "Re: " + rng.choice(SUBJECTS)
    else:
        subject = words(rng, rng.randint(2, 9)).capitalize()
    lines = header(rng, index, subject)
    # Long-tailed sizes: most bodies between 2 and 20 KB.
    body_size = int(min(max(rng.lognormvariate(math.log(6000), 0.7), 300), 200000))
    if rng.random() < 0.01:
        boundary = f"=_{rng.getrandbits(64):016x}"
        lines += [f'Content-Type: multipart/mixed; boundary="{boundary}"', "", f"--{boundary}",
                  "Content-Type: text/plain; charset=us-ascii", ""]
        lines += text_lines(rng, body_size)
        # Attachments are long-tailed too: most near 100 KB, a few up to 10 MB.
        attachment_size = int(min(max(rng.lognormvariate(math.log(120_000), 0.9), 100_000), 10_000_000))
        attachment = rng.randbytes(attachment_size)
        encoded = base64.encodebytes(attachment).decode().rstrip("\n").split("\n")
        lines += [f"--{boundary}", "Content-Type: application/octet-stream",
                  "Content-Transfer-Encoding: base64", ""] + encoded + [f"--{boundary}--"]
    else:
        lines += ["Content-Type: text/plain; charset=us-ascii", ""] + text_lines(rng, body_size)
    return lines


def small_message(rng, index, subject):
    return header(rng, index, subject) + ["", words(rng, 40), words(rng, 30)]


def write_message(out, lines, eol):
    out.write(f"From user@example.org Sat Dec 20 12:00:00 2026{eol}".encode())
    out.write((eol.join(lines) + eol + eol).encode())


def main(argv):
    crlf = "--crlf" in argv
    argv = [a for a in argv if a != "--crlf"]
    mode, amount, path = argv[1], int(argv[2]), argv[3]
    eol = "\r\n" if crlf else "\n"
    rng = random.Random(f"{mode}-{amount}-{crlf}")
    with open(path, "wb") as out:
        if mode == "realistic":
            index = 0
            while out.tell() < amount * 1024 * 1024:
                write_message(out, realistic_message(rng, index), eol)
                index += 1
        elif mode in ("same-subject", "distinct", "no-subject"):
            for index in range(amount):
                subject = {"same-subject": "Cron <root@host> daily report",
                           "distinct": f"Report number {index}", "no-subject": None}[mode]
                write_message(out, small_message(rng, index, subject), eol)
        elif mode == "giant":
            lines = header(rng, 0, "One giant message") + ["Content-Transfer-Encoding: base64", ""]
            chunk = base64.encodebytes(rng.randbytes(57 * 20000)).decode().rstrip("\n").split("\n")
            while sum(len(line) + 1 for line in lines) < amount * 1024 * 1024:
                lines += chunk
            write_message(out, lines, eol)
        elif mode == "long-line":
            write_message(out, header(rng, 0, "One long line") + ["", "x" * (amount * 1024 * 1024)], eol)
        else:
            sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
