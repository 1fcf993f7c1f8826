#!/usr/bin/env python3
"""The manifest of a realistic mailbox, read with Python's csv, checked row by row against the
mailbox as Python's mailbox and email read it, and each file against hashlib: one row per
message in mailbox order, with its file, status, place, size, SHA-256 and header fields; with
writers and without, deleted ones and duplicates among them; rows written while a pipe stops
coming; a manifest that exists already is refused before anything is written, and "-" writes
it to standard output.
    manifest_test.py MAILCLEAVE"""
import csv
import datetime
import email
import email.header
import email.policy
import email.utils
import hashlib
import io
import mailbox
import os
import random
import re
import subprocess
import sys
import tempfile
import time

EXE = sys.argv[1]
COLUMNS = ["path", "status", "mailbox", "number", "offset", "size", "sha256", "message_id",
           "date", "date_utc", "from", "to", "subject", "labels"]


def realistic_mailbox(seed, count):
    """Messages as mail programs leave them: display names with commas and quotes, folded
    fields, encoded subjects, CRLF and LF, missing fields, repeats and a few deleted ones."""
    rng = random.Random(seed)
    people = ['"Doe, Jane" <jane@example.org>', "Bob <bob@example.org>", "carol@example.org",
              '=?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?= <jm@example.de>',
              '"The \\"Boss\\"" <boss@example.com>']
    subjects = ["Lunch on Friday", "Re: Lunch on Friday", "Quarterly report, draft 2",
                "=?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=", "=?ISO-8859-1?Q?caf=E9?=",
                "A \"quoted\" word", None]
    messages = []
    for index in range(count):
        if index % 11 == 10:
            messages.append(rng.choice(messages))
            continue
        end = b"\r\n" if index % 7 == 3 else b"\n"
        lines = []
        subject = rng.choice(subjects)
        if subject is not None:
            lines.append(b"Subject: " + subject.encode())
        lines.append(b"From: " + rng.choice(people).encode())
        # A folded To field, as long lists are written.
        lines.append(b"To: " + rng.choice(people).encode() + b",")
        lines.append(b"\t" + rng.choice(people).encode())
        if index % 5 != 4:
            day = datetime.datetime(2025, 1, 1, tzinfo=datetime.timezone.utc) + \
                datetime.timedelta(minutes=rng.randrange(500000))
            zone = rng.choice(["+0000", "+0100", "-0800", "+0530"])
            lines.append(b"Date: " + day.strftime("%a, %d %b %Y %H:%M:%S ").encode() +
                         zone.encode())
        if index % 6 != 5:
            lines.append(b"Message-ID: <%d.%d@example.org>" % (index, seed))
        if index % 13 == 12:
            lines.append(b"Status: RD")
        body = [b"line %d of message %d" % (line, index) for line in range(rng.randrange(40))]
        messages.append(b"From sender@example.org Mon Jan  5 10:00:00 2026\n" +
                        end.join(lines) + end + end + end.join(body) + end)
    return b"".join(messages)


def unfold(value):
    return re.sub(r"\r?\n(?=[ \t])", "", value).strip() if value is not None else ""


def decoded(value):
    if value is None:
        return ""
    return str(email.header.make_header(email.header.decode_header(unfold(value)))).strip()


def utc(value):
    if value is None:
        return ""
    try:
        when = email.utils.parsedate_to_datetime(unfold(value))
    except (TypeError, ValueError):
        return ""
    return when.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def separators(raw):
    """The byte offset of every separator line, as the mbox rule finds them."""
    return [match.start() for match in re.finditer(rb"(?m)^From ", raw)]


def check(raw, rows, out, mailbox_path, statuses):
    failures = []
    box = mailbox.mbox(mailbox_path, create=False)
    keys = list(box.keys())
    starts = separators(raw)
    if len(rows) != len(keys):
        return [f"{len(rows)} rows for {len(keys)} messages"]
    for index, (key, row) in enumerate(zip(keys, rows)):
        where = f"row {index + 1}"
        message = email.message_from_bytes(box.get_bytes(key), policy=email.policy.compat32)
        begin = starts[index]
        stop = starts[index + 1] if index + 1 < len(starts) else len(raw)
        content = raw[raw.index(b"\n", begin) + 1:stop]
        wanted = {
            "status": statuses[index], "mailbox": mailbox_path, "number": str(index + 1),
            "offset": str(begin), "message_id": unfold(message["Message-ID"]),
            "date": unfold(message["Date"]), "date_utc": utc(message["Date"]),
            "from": unfold(message["From"]), "to": unfold(message["To"]),
            "subject": decoded(message["Subject"]), "labels": "",
        }
        if statuses[index] != "deleted":
            wanted["size"] = str(len(content))
            wanted["sha256"] = hashlib.sha256(content).hexdigest()
        for column, value in wanted.items():
            if row[column] != value:
                failures.append(f"{where}: {column} is {row[column]!r}, not {value!r}")
        if statuses[index] in ("written", "already there"):
            with open(os.path.join(out, row["path"]), "rb") as f:
                if hashlib.sha256(f.read()).hexdigest() != row["sha256"]:
                    failures.append(f"{where}: {row['path']} does not hold its row's bytes")
        elif row["path"]:
            failures.append(f"{where}: a path for a message without a file")
    return failures


def read_rows(data):
    reader = csv.DictReader(io.StringIO(data.decode("utf-8"), newline=""))
    assert reader.fieldnames == COLUMNS, reader.fieldnames
    return list(reader)


def waiting_rows(work):
    """Rows kept back until 64 KiB of them wait: a mailbox from a pipe that stops coming holds
    the rows of the messages named before, which a kill then loses."""
    manifest = os.path.join(work, "pipe.csv")
    process = subprocess.Popen([EXE, "--manifest", manifest, "-f", "-", "-d",
                                os.path.join(work, "pipe")], stdin=subprocess.PIPE,
                               stderr=subprocess.DEVNULL,
                               env={**os.environ, "MAILCLEAVE_WRITERS": "0"})
    process.stdin.write(b"".join(b"From a@b Sat Jan  2 10:00:00 2027\nSubject: m%d\n\nbody\n" % n
                                 for n in range(3)))
    process.stdin.flush()
    rows = []
    for _ in range(200):
        time.sleep(0.05)
        with open(manifest, "rb") as f:
            rows = read_rows(f.read())
        if len(rows) == 2:
            break
    process.kill()
    process.wait()
    got = [row["path"] for row in rows]
    return [] if got == ["m0.eml", "m1.eml"] else [f"a stalled pipe: rows {got}"]


def main():
    failures = []
    raw = realistic_mailbox(32, 400)
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "in.mbox")
        with open(path, "wb") as f:
            f.write(raw)
        # What became of each message: the oracle's own reading of the repeats and marks.
        seen = set()
        plain, skipping = [], []
        starts = separators(raw) + [len(raw)]
        for begin, stop in zip(starts, starts[1:]):
            content = raw[raw.index(b"\n", begin) + 1:stop]
            deleted = re.search(rb"(?m)^Status: RD\r?$", content) is not None
            plain.append("deleted" if deleted else "written")
            if deleted:
                skipping.append("deleted")
            else:
                skipping.append("duplicate" if content in seen else "written")
                seen.add(content)
        for writers in ("0", "3"):
            env = {**os.environ, "MAILCLEAVE_WRITERS": writers, "TZ": "UTC"}
            for name, options, statuses in (
                    ("deleted left out", ["--skip-deleted"], plain),
                    ("duplicates too", ["--skip-deleted", "--skip-duplicates"], skipping)):
                out = os.path.join(work, f"out-{writers}-{len(options)}")
                manifest = os.path.join(work, f"m-{writers}-{len(options)}.csv")
                run = subprocess.run([EXE, *options, "--manifest", manifest, "-f", path,
                                      "-d", out], capture_output=True)
                if run.returncode != 0:
                    failures.append(f"{writers} writers, {name}: status {run.returncode}, "
                                    f"{run.stderr!r}")
                    continue
                with open(manifest, "rb") as f:
                    data = f.read()
                rows = read_rows(data)
                failures += [f"{writers} writers, {name}: {failure}"
                             for failure in check(raw, rows, out, path, statuses)]
                # Found there by --update, the same rows say so.
                again = manifest + ".again"
                run = subprocess.run([EXE, *options, "--update", "--manifest", again, "-f", path,
                                      "-d", out], capture_output=True)
                with open(again, "rb") as f:
                    rows = read_rows(f.read())
                there = [status.replace("written", "already there") for status in statuses]
                failures += [f"{writers} writers, {name}, again: {failure}"
                             for failure in check(raw, rows, out, path, there)]
                # An existing manifest is refused with a line, before any file is written.
                fresh = os.path.join(work, f"fresh-{writers}-{len(options)}")
                run = subprocess.run([EXE, "--manifest", manifest, "-f", path, "-d", fresh],
                                     capture_output=True)
                with open(manifest, "rb") as f:
                    unchanged = f.read() == data
                if (run.returncode, run.stderr, unchanged) != (
                        1, b"The manifest exists already: " + manifest.encode() + b"\n", True) \
                        or (os.path.isdir(fresh) and os.listdir(fresh)):
                    failures.append(f"an existing manifest: {run.returncode} {run.stderr!r}")
        failures += waiting_rows(work)
        run = subprocess.run([EXE, "--manifest", "-", "-f", path, "-d",
                              os.path.join(work, "stdout")], capture_output=True)
        rows = read_rows(run.stdout)
        failures += [f"standard output: {failure}"
                     for failure in check(raw, rows, os.path.join(work, "stdout"), path,
                                          ["written"] * len(plain))]
    for failure in failures[:30]:
        print(failure)
    if not failures:
        print("manifest: every row as Python reads the mailbox and hashes the files")
    return 1 if failures else 0


sys.exit(main())
