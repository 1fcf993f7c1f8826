#!/usr/bin/env python3
"""The progress line of a run that lasts, on a mailbox that arrives through a pipe in two parts:
on a terminal it is drawn and erased at the end, so the screen is left as it was, and a
warning while it is shown or an error after it starts on a clean line; TERM=dumb and
--progress into a file get plain lines; a file, and --no-progress, get nothing.
    progress_test.py MAILCLEAVE"""
import concurrent.futures
import fcntl
import gzip
import os
import pty
import re
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import terminal_screen  # noqa: E402

EXE = os.path.abspath(sys.argv[1])
FIRST = b"From a\nSubject: one\n\nfirst\nFrom b\n"
SECOND = b"Subject: two\n\nsecond\n"
# The whole mailbox as one gzip member, and then bytes that are not another one, which the
# reader warns of: a warning while the line is shown.
GZIPPED = (gzip.compress(FIRST + SECOND), b"not gzip\n")
# Longer than the second a run lasts before its first line.
PAUSE = 1.8
# A drawn line: from the start of the row, erased to its end.
DRAWN = re.compile(rb"\r[^\r\n\x1b]* messages?[^\r\n\x1b]*\x1b\[K")
PLAIN = re.compile(r"[0-9.]+ [KMG]?i?B read, [0-9]+ messages?, [0-9.]+ [KMG]?i?B/s")


def run(options=(), terminal=False, env=None, between=None, parts=(FIRST, SECOND), columns=80):
    """The status, what went to standard error and the files of a run whose mailbox pauses
    after its first part, once the first message is written; between(work) is called in the
    pause. A terminal is columns wide."""
    with tempfile.TemporaryDirectory() as work:
        work = os.path.realpath(work)
        mailbox = os.path.join(work, "in.mbox")
        out = os.path.join(work, "out")
        os.mkfifo(mailbox)
        if terminal:
            master, err = pty.openpty()
            fcntl.ioctl(err, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        else:
            err = os.open(os.path.join(work, "err"), os.O_WRONLY | os.O_CREAT, 0o600)
        program = subprocess.Popen([EXE, *options, "-f", mailbox, "-d", out], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=err,
                                   env={**os.environ, "TERM": "xterm", **(env or {})})
        os.close(err)
        shown = []
        if terminal:
            reader = threading.Thread(target=terminal_screen.read_all, args=(master, shown))
            reader.start()
        with open(mailbox, "wb") as feed:
            feed.write(parts[0])
            feed.flush()
            deadline = time.monotonic() + 30
            while not os.path.exists(os.path.join(out, "one.eml")) and time.monotonic() < deadline:
                time.sleep(0.05)
            time.sleep(PAUSE)
            if between:
                between(work)
            feed.write(parts[1])
        status = program.wait(timeout=60)
        if terminal:
            reader.join()
            written = b"".join(shown)
        else:
            written = open(os.path.join(work, "err"), "rb").read()
        files = sorted(os.listdir(out)) if os.path.isdir(out) else None
        return work, status, written, files


def remove_output(work):
    for name in os.listdir(os.path.join(work, "out")):
        os.remove(os.path.join(work, "out", name))
    os.rmdir(os.path.join(work, "out"))


def check_redrawn(work, status, written, files):
    assert (status, files) == (0, ["one.eml", "two.eml"]), (status, files)
    assert DRAWN.search(written), written
    assert terminal_screen.screen(written) == [], terminal_screen.screen(written)


def check_error_on_clean_line(work, status, written, files):
    assert (status, files) == (1, None), (status, files)
    assert DRAWN.search(written), written
    expected = f"Could not open file {work}/out/two.eml: No such file or directory"
    assert terminal_screen.screen(written) == [expected], terminal_screen.screen(written)


def check_warning_on_clean_line(work, status, written, files):
    # Bytes passed over may have held mail: status 1.
    assert (status, files) == (1, ["one.eml", "two.eml"]), (status, files)
    assert DRAWN.search(written), written
    expected = f"{work}/in.mbox: trailing garbage ignored"
    assert terminal_screen.screen(written) == [expected], terminal_screen.screen(written)


def check_cut_to_fit(work, status, written, files):
    assert (status, files) == (0, ["one.eml", "two.eml"]), (status, files)
    drawn = re.findall(rb"\r([^\r\n\x1b]+)\x1b\[K", written)
    # Cut one short of the last column, where the terminal would wrap to the next row.
    assert drawn and all(len(line) == 19 for line in drawn), written
    assert terminal_screen.screen(written) == [], terminal_screen.screen(written)


def check_nothing(work, status, written, files):
    assert (status, written, files) == (0, b"", ["one.eml", "two.eml"]), (status, written, files)


def check_lines(line_end):
    def check(work, status, written, files):
        assert (status, files) == (0, ["one.eml", "two.eml"]), (status, files)
        text = written.decode()
        assert text.endswith(line_end) and "\x1b" not in text, repr(text)
        lines = text[:-len(line_end)].split(line_end)
        assert all(PLAIN.fullmatch(line) and "\r" not in line for line in lines), repr(text)
        # One at least in the pause, and the last one with the final counts.
        assert len(lines) >= 2 and lines[-1].split(", ")[1] == "2 messages", repr(text)
    return check


CASES = [
    ("a terminal: drawn, then erased", check_redrawn, dict(terminal=True)),
    ("a terminal: an error after the line", check_error_on_clean_line,
     dict(terminal=True, between=remove_output)),
    ("a terminal: a warning while the line is shown", check_warning_on_clean_line,
     dict(terminal=True, parts=GZIPPED)),
    ("a narrow terminal: the line is cut", check_cut_to_fit, dict(terminal=True, columns=20)),
    ("a terminal with --no-progress", check_nothing, dict(options=["--no-progress"], terminal=True)),
    ("TERM=dumb: plain lines", check_lines("\r\n"), dict(terminal=True, env={"TERM": "dumb"})),
    ("a file", check_nothing, dict()),
    ("a file with --progress", check_lines("\n"), dict(options=["--progress"])),
    ("the last option wins", check_nothing, dict(options=["--progress", "--no-progress"])),
]

# A build chroot may have no pseudo-terminals (no /dev/pts): the terminal cases are skipped.
try:
    for end in pty.openpty():
        os.close(end)
except OSError as missing:
    print(f"the cases on a terminal: skipped, no pseudo-terminal ({missing})")
    CASES = [case for case in CASES if not case[2].get("terminal")]

failures = []
with concurrent.futures.ThreadPoolExecutor(len(CASES)) as pool:
    runs = [(name, check, pool.submit(run, **settings)) for name, check, settings in CASES]
    for name, check, result in runs:
        try:
            check(*result.result())
        except AssertionError as failure:
            failures.append(f"{name}: {failure}")
for failure in failures:
    print(failure)
if not failures:
    print("progress: drawn, erased, plain and absent as expected")
sys.exit(1 if failures else 0)
