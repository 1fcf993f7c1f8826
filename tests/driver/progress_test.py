#!/usr/bin/env python3
"""The progress line of a run that lasts, on a mailbox that arrives through a pipe in two parts:
on a terminal it is drawn and erased at the end, where the run's summary stays alone, and a
warning while it is shown or an error after it starts on a clean line; names too wide for the
terminal lose their start; TERM=dumb and --progress into a file get plain lines and the
summary; a file, and --no-progress, get nothing. A short run shows the summary alone.
    progress_test.py MAILCLEAVE"""
import concurrent.futures
import fcntl
import gzip
import io
import os
import pty
import re
import struct
import subprocess
import sys
import tarfile
import tempfile
import termios
import threading
import time

try:
    import pyte
except ImportError:
    # Debian's package, where the interpreter that runs the tests is not Debian's own.
    sys.path.append("/usr/lib/python3/dist-packages")
    try:
        import pyte
    except ImportError:  # the one case that needs it says so
        pyte = None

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
# A mail store of one mailbox, arriving in a tar through the pipe, whose folders are named in
# CJK: two columns a character, far more than the terminal is wide.
CJK_FOLDER = "\u53d7\u4fe1\u30c8\u30ec\u30a4\u306e\u4fdd\u5b58\u5148" * 5
CJK_MAILBOX = CJK_FOLDER + "/" + "\u30e1\u30fc\u30eb" * 8


def cjk_store():
    """The tar of the store, cut in two after the first message and one that fills what the
    archive's reader takes in at once."""
    content = FIRST + b"Subject: filler\n\n" + b"line\n" * 20000 + b"From c\n" + SECOND
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w", format=tarfile.PAX_FORMAT) as archive:
        info = tarfile.TarInfo(CJK_MAILBOX)
        info.size = len(content)
        archive.addfile(info, io.BytesIO(content))
    whole = data.getvalue()
    cut = whole.index(SECOND, whole.index(b"From c\n"))
    return whole[:cut], whole[cut:]


PLAIN = re.compile(r"[0-9.]+ [KMG]?i?B read, [0-9]+ messages?, [0-9.]+ [KMG]?i?B/s")
# The line that ends a complete run and stays.
SUMMARY = re.compile(r"2 messages: 2 written in [0-9.]+ s")


def written_files(out):
    return sorted(os.path.relpath(os.path.join(folder, name), out)
                  for folder, _, names in os.walk(out) for name in names)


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
            while (not any(name.endswith("one.eml") for name in written_files(out))
                   and time.monotonic() < deadline):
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
        files = written_files(out) if os.path.isdir(out) else None
        return work, status, written, files


def remove_output(work):
    for name in os.listdir(os.path.join(work, "out")):
        os.remove(os.path.join(work, "out", name))
    os.rmdir(os.path.join(work, "out"))


def summary_only(rows):
    return len(rows) == 1 and SUMMARY.fullmatch(rows[0])


def check_redrawn(work, status, written, files):
    assert (status, files) == (0, ["one.eml", "two.eml"]), (status, files)
    assert DRAWN.search(written), written
    assert summary_only(terminal_screen.screen(written)), terminal_screen.screen(written)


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
    rows = terminal_screen.screen(written)
    assert rows[0] == expected and summary_only(rows[1:]), rows


def check_cut_to_fit(work, status, written, files):
    assert (status, files) == (0, ["one.eml", "two.eml"]), (status, files)
    drawn = re.findall(rb"\r([^\r\n\x1b]+)\x1b\[K", written)
    # Cut one short of the last column, where the terminal would wrap to the next row.
    assert drawn and all(len(line) == 19 for line in drawn), written
    assert summary_only(terminal_screen.screen(written)), terminal_screen.screen(written)


def check_wide_names_fit(work, status, written, files):
    folder = CJK_MAILBOX.replace("/", os.sep)
    expected = [f"{folder}/{name}.eml" for name in ("filler", "one", "two")]
    assert (status, files) == (0, expected), (status, files)
    assert DRAWN.search(written), written
    # The screen as the last line drawn left it, before the line was erased at the end.
    erased_at = written.rindex(b"\r\x1b[K")
    screen = pyte.Screen(80, 24)
    pyte.ByteStream(screen).feed(written[:erased_at])
    rows = [row.rstrip() for row in screen.display if row.strip()]
    assert len(rows) == 1, rows
    # The label loses its start; the numbers stay whole.
    assert rows[0].startswith("\u2026") and rows[0].endswith("B/s"), rows
    assert ", 0 mailboxes done: " in rows[0] and re.search(r" [12] messages?, ", rows[0]), rows
    screen = pyte.Screen(80, 24)
    pyte.ByteStream(screen).feed(written)
    rows = [row.rstrip() for row in screen.display if row.strip()]
    assert len(rows) == 1 and re.fullmatch(
        r"1 mailbox, 2 folders, 3 messages: 3 written in [0-9.]+ s", rows[0]), rows


def check_nothing(work, status, written, files):
    assert (status, written, files) == (0, b"", ["one.eml", "two.eml"]), (status, written, files)


def check_lines(line_end):
    def check(work, status, written, files):
        assert (status, files) == (0, ["one.eml", "two.eml"]), (status, files)
        text = written.decode()
        assert text.endswith(line_end) and "\x1b" not in text, repr(text)
        lines = text[:-len(line_end)].split(line_end)
        assert SUMMARY.fullmatch(lines.pop()), repr(text)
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
    ("a terminal: CJK names fit and leave no rows behind", check_wide_names_fit,
     dict(options=["-r"], terminal=True, parts=cjk_store())),
    ("a terminal with --no-progress", check_nothing, dict(options=["--no-progress"], terminal=True)),
    ("TERM=dumb: plain lines", check_lines("\r\n"), dict(terminal=True, env={"TERM": "dumb"})),
    ("a file", check_nothing, dict()),
    ("a file with --progress", check_lines("\n"), dict(options=["--progress"])),
    ("the last option wins", check_nothing, dict(options=["--progress", "--no-progress"])),
]

def short_run(options=(), terminal=False, mailbox=FIRST + SECOND):
    """What a run too short for a progress line leaves on standard error: the screen's rows on
    a terminal, else the bytes."""
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "in.mbox"), "wb") as f:
            f.write(mailbox)
        if terminal:
            master, err = pty.openpty()
        else:
            err = os.open(os.path.join(work, "err"), os.O_WRONLY | os.O_CREAT, 0o600)
        program = subprocess.Popen([EXE, *options, "-f", "in.mbox", "-d", "out"], cwd=work,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                   env={**os.environ, "TERM": "xterm"})
        os.close(err)
        if not terminal:
            status = program.wait(timeout=60)
            return status, open(os.path.join(work, "err"), "rb").read()
        shown = []
        terminal_screen.read_all(master, shown)
        return program.wait(timeout=60), terminal_screen.screen(b"".join(shown))


SHORT_CASES = [
    ("a short run on a terminal: the summary alone", dict(terminal=True),
     lambda status, rows: status == 0 and summary_only(rows)),
    ("a short run with --progress into a file: the summary alone", dict(options=["--progress"]),
     lambda status, log: status == 0 and SUMMARY.fullmatch(log.decode()[:-1]) and log.endswith(b"\n")),
    ("a short run with --progress into a file: the deleted ones left out",
     dict(options=["--skip-deleted", "--progress"], mailbox=FIRST + b"Status: RD\n" + SECOND),
     lambda status, log: status == 0 and re.fullmatch(
         rb"2 messages: 1 written, 1 deleted left out in [0-9.]+ s\n", log)),
    ("a short run on a terminal: the duplicate left out",
     dict(options=["--skip-duplicates"], terminal=True, mailbox=FIRST + FIRST),
     lambda status, rows: status == 0 and len(rows) == 1 and re.fullmatch(
         r"2 messages: 1 written, 1 duplicate left out in [0-9.]+ s", rows[0])),
    ("a short run into a file: nothing", dict(), lambda status, log: (status, log) == (0, b"")),
    ("a short run on a terminal with --no-progress: nothing",
     dict(options=["--no-progress"], terminal=True), lambda status, rows: (status, rows) == (0, [])),
]

# A build chroot may have no pseudo-terminals (no /dev/pts): the terminal cases are skipped.
try:
    for end in pty.openpty():
        os.close(end)
except OSError as missing:
    print(f"the cases on a terminal: skipped, no pseudo-terminal ({missing})")
    CASES = [case for case in CASES if not case[2].get("terminal")]
    SHORT_CASES = [case for case in SHORT_CASES if not case[1].get("terminal")]

failures = []
for name, settings, good in SHORT_CASES:
    result = short_run(**settings)
    if not good(*result):
        failures.append(f"{name}: {result!r}")
with concurrent.futures.ThreadPoolExecutor(len(CASES)) as pool:
    runs = [(name, check, pool.submit(run, **settings)) for name, check, settings in CASES]
    for name, check, result in runs:
        if check is check_wide_names_fit and pyte is None:
            print(f"{name}: skipped, Python's pyte is not installed")
            continue
        try:
            check(*result.result())
        except AssertionError as failure:
            failures.append(f"{name}: {failure}")
for failure in failures:
    print(failure)
if not failures:
    print("progress: drawn, erased, plain and absent as expected")
sys.exit(1 if failures else 0)
