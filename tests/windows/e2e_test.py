#!/usr/bin/env python3
"""The Windows program, run through wine, behaves as a Windows build must: CR LF files from
LF and CRLF mailboxes, a Ctrl-Z byte that ends nothing, device names never written into,
names compared without case, drive, drive-relative and network paths, the 259-character
limit, and every message with its backslash path. Each case checks the exit status, the
exact standard error and the exact bytes of every file.
Paths outside the ANSI code page (wine's code page 1252, from a German locale made into a
private LOCPATH) reach the program whole; a run killed at any moment leaves no temporary and
no cut-off file; a mailbox held open by another program is read; the system's own reasons;
a mailbox from a pipe with "-f -", and compressed mailboxes from a file and from a pipe.
    e2e_test.py MAILCLEAVE.EXE [--hold HOLD_FILE.EXE] [--large]
(--large: one mailbox over 4 GiB, generated; --hold: a helper that holds a file open)"""
import bz2
import gzip
import lzma
import os
import pty
import csv
import hashlib
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import terminal_screen  # noqa: E402
from file_tree import tree  # noqa: E402

EXE = os.path.abspath(sys.argv[1])
HOLD = os.path.abspath(sys.argv[sys.argv.index("--hold") + 1]) if "--hold" in sys.argv else None
HELP = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "help.txt"),
            "rb").read()
failures = []


def wine_path(path):
    """The Windows form of a Linux path: wine's drive Z: is the root."""
    return "Z:" + path.replace("/", "\\")


def code_page_1252():
    """The environment under which wine's ANSI code page is 1252, as for a German user, while
    Linux names stay UTF-8; None where the locale cannot be made."""
    locales = os.path.join(tempfile.gettempdir(), "mailcleave-e2e-locales")
    if not os.path.isdir(os.path.join(locales, "de_DE.UTF-8")):
        os.makedirs(locales, exist_ok=True)
        made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8",
                               os.path.join(locales, "de_DE.UTF-8")], capture_output=True)
        if made.returncode not in (0, 1) or not os.path.isdir(os.path.join(locales, "de_DE.UTF-8")):
            return None
    return {"LOCPATH": locales, "LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8"}


GERMAN = code_page_1252()


def run(arguments, cwd, env=None, stdin=subprocess.DEVNULL):
    result = subprocess.run(["wine", EXE, *arguments], cwd=cwd, capture_output=True, stdin=stdin,
                            env={**os.environ, "WINEDEBUG": "-all", **(env or {})})
    return result.returncode, result.stdout, result.stderr


def files_in(directory):
    if not os.path.isdir(directory):
        return None
    files = {}
    for name in sorted(os.listdir(directory)):
        try:
            with open(os.path.join(directory, name), "rb") as f:
                files[name] = f.read()
        except FileNotFoundError:
            pass  # a killed run's temporary file, which the wine server removes meanwhile
    return files


def check(name, actual, expected):
    if actual != expected:
        failures.append(f"{name}:\n  expected {expected!r}\n  got      {actual!r}")


def split_case(name, mailbox, expected, options=(), existing=None, env=None):
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "in.mbox"), "wb") as f:
            f.write(mailbox)
        out = os.path.join(work, "out")
        if existing is not None:
            os.mkdir(out)
            for file_name, content in existing.items():
                with open(os.path.join(out, file_name), "wb") as f:
                    f.write(content)
        status, stdout, stderr = run([*options, "-f", "in.mbox", "-d", "out"], work, env)
        check(name + ": status", (status, stdout, stderr), (0, b"", b""))
        check(name + ": files", files_in(out), {**(existing or {}), **expected})


def error_case(name, arguments, expected_error, make=None, env=None, prefix_only=False):
    with tempfile.TemporaryDirectory() as work:
        if make:
            make(work)
        status, stdout, stderr = run(arguments(work), work, env)
        message = expected_error(work).encode()
        check(name + ": status", (status, stdout), (1, b""))
        check(name + ": message", stderr[:len(message)] if prefix_only else stderr, message)


def split_cases():
    split_case("LF mailbox gives CR LF files",
               b"From a\nSubject: lf\n\nbody\n\nFrom b\nSubject: two\n\nmore\n",
               {"lf.eml": b"Subject: lf\r\n\r\nbody\r\n\r\n", "two.eml": b"Subject: two\r\n\r\nmore\r\n"})
    split_case("CRLF mailbox gives the same files",
               b"From a\r\nSubject: lf\r\n\r\nbody\r\n\r\nFrom b\r\nSubject: two\r\n\r\nmore\r\n",
               {"lf.eml": b"Subject: lf\r\n\r\nbody\r\n\r\n", "two.eml": b"Subject: two\r\n\r\nmore\r\n"})
    split_case("a lone CR, CR CR LF and a CR at the end stay in their lines",
               b"From a\r\nSubject: cr\r\n\r\na\rb\r\nc\r\r\nend\r",
               {"cr.eml": b"Subject: cr\r\n\r\na\rb\r\nc\r\r\nend\r\r\n"})
    split_case("a line of CR CR LF does not end the header",
               b"Subject: h\r\n\r\r\nX: 1\r\n\r\nbody\r\n",
               {"h.eml": b"Subject: h\r\n\r\r\nX: 1\r\n\r\nbody\r\n"})
    split_case("a Ctrl-Z byte is an ordinary byte, in the body and in the header",
               b"From a\nSubject: z\x1a\nX: \x1a\n\nline1\nhas\x1azed\nline3\nFrom b\nSubject: after\n\nlast\n",
               {"z_.eml": b"Subject: z\x1a\r\nX: \x1a\r\n\r\nline1\r\nhas\x1azed\r\nline3\r\n",
                "after.eml": b"Subject: after\r\n\r\nlast\r\n"})
    split_case("device names count as taken",
               b"".join(b"From a\nSubject: %s\n\nx\n" % s for s in [b"nul", b"CON", b"com9", b"Lpt1", b"CONSOLE", b"aux.txt"]),
               {"nul0001.eml": b"Subject: nul\r\n\r\nx\r\n", "CON0001.eml": b"Subject: CON\r\n\r\nx\r\n",
                "com90001.eml": b"Subject: com9\r\n\r\nx\r\n", "Lpt10001.eml": b"Subject: Lpt1\r\n\r\nx\r\n",
                "CONSOLE.eml": b"Subject: CONSOLE\r\n\r\nx\r\n", "aux_txt.eml": b"Subject: aux.txt\r\n\r\nx\r\n"})
    # Whoever names the files, the name of each is decided in mailbox order.
    for writers in ["0", "1", "3", "8"]:
        split_case(f"names that differ only in case collide, within the run ({writers} writers)",
                   b"From a\nSubject: Hello\n\n1\nFrom b\nSubject: HELLO\n\n2\nFrom c\nSubject: hello\n\n3\n",
                   {"Hello.eml": b"Subject: Hello\r\n\r\n1\r\n", "HELLO0001.eml": b"Subject: HELLO\r\n\r\n2\r\n",
                    "hello0002.eml": b"Subject: hello\r\n\r\n3\r\n"}, env={"MAILCLEAVE_WRITERS": writers})
        split_case(f"case variants of a subject and of its numbered names ({writers} writers)",
                   b"From a\nSubject: Re: hello\n\n1\nFrom b\nSubject: re_HELLO0001\n\n2\n"
                   b"From c\nSubject: RE: Hello\n\n3\nFrom d\nSubject: Re: Hello\n\n4\n",
                   {"Re_hello.eml": b"Subject: Re: hello\r\n\r\n1\r\n",
                    "re_HELLO0001.eml": b"Subject: re_HELLO0001\r\n\r\n2\r\n",
                    "RE_Hello0002.eml": b"Subject: RE: Hello\r\n\r\n3\r\n",
                    "Re_Hello0003.eml": b"Subject: Re: Hello\r\n\r\n4\r\n"},
                   env={"MAILCLEAVE_WRITERS": writers})
    split_case("names that differ only in case collide, with files there before",
               b"From a\nSubject: Re: Hello\n\nnew\n",
               {"Re_Hello0001.eml": b"Subject: Re: Hello\r\n\r\nnew\r\n"},
               existing={"Re_hello.eml": b"old"})
    thunderbird = (b"From - Mon Dec 01 2025\r\nSubject: tb\r\n\r\n From here\r\n  >From there\r\n"
                   b">From kept\r\n\r\nFrom - Tue\r\nSubject: mbox\r\n\r\n>From x\r\n>>From y\r\n")
    split_case("--thunderbird on a CRLF Thunderbird mailbox", thunderbird,
               {"tb.eml": b"Subject: tb\r\n\r\nFrom here\r\n >From there\r\n>From kept\r\n\r\n",
                "mbox.eml": b"Subject: mbox\r\n\r\n>From x\r\n>>From y\r\n"}, options=["--thunderbird"])
    split_case("-u on a CRLF mailbox", thunderbird,
               {"tb.eml": b"Subject: tb\r\n\r\n From here\r\n  >From there\r\nFrom kept\r\n\r\n",
                "mbox.eml": b"Subject: mbox\r\n\r\nFrom x\r\n>From y\r\n"}, options=["-u"])


def path_cases():
    def mailbox(work):
        with open(os.path.join(work, "in.mbox"), "wb") as f:
            f.write(b"Subject: p\n\nx\n")
        os.mkdir(os.path.join(work, "folder"))

    for name, arguments in [
        ("drive letters", lambda w: ["-f", wine_path(w + "/in.mbox"), "-d", wine_path(w + "/out")]),
        ("drive-relative forms", lambda w: ["-f", "Z:in.mbox", "-d", "Z:out"]),
        ("forward slashes", lambda w: ["-f", wine_path(w + "/in.mbox").replace("\\", "/"), "-d", "out"]),
        ("a trailing separator", lambda w: ["-f", "in.mbox", "-d", "out\\"]),
    ]:
        with tempfile.TemporaryDirectory() as work:
            mailbox(work)
            status, stdout, stderr = run(arguments(work), work)
            check(name + ": status", (status, stdout, stderr), (0, b"", b""))
            check(name + ": files", files_in(os.path.join(work, "out")), {"p.eml": b"Subject: p\r\n\r\nx\r\n"})

    with tempfile.TemporaryDirectory() as work:
        mailbox(work)
        os.mkdir(os.path.join(work, "sub"))
        status, _, stderr = run(["-f", "Z:..\\in.mbox", "-d", "Z:..\\made"], os.path.join(work, "sub"))
        check("drive-relative forms with ..", (status, stderr, sorted(os.listdir(work))),
              (0, b"", ["folder", "in.mbox", "made", "sub"]))
    # Another drive's current directory, not set, is its root.
    error_case("a drive-relative form on another drive", lambda w: ["-f", "C:no-such-inbox"],
               lambda w: "File does not exist: C:\\no-such-inbox\r\n")

    def native(work, *names):
        return "\\".join([wine_path(work)] + list(names))

    error_case("a missing file", lambda w: ["-f", "missing.mbox"],
               lambda w: f"File does not exist: {native(w, 'missing.mbox')}\r\n")
    error_case("a directory as the mailbox", lambda w: ["-f", "folder"],
               lambda w: f"This is a directory and not a file: {native(w, 'folder')}\r\n", mailbox)
    error_case("a file as the output directory", lambda w: ["-f", "in.mbox", "-d", "in.mbox"],
               lambda w: f"This is a file and not a directory: {native(w, 'in.mbox')}\r\n", mailbox)
    # Wine's words for it, which some of its versions end with a full stop.
    error_case("a directory whose parent is missing", lambda w: ["-f", "in.mbox", "-d", "no\\such"],
               lambda w: f"Could not create directory: {native(w, 'no', 'such')}: Path not found", mailbox,
               prefix_only=True)
    error_case("doubled separators", lambda w: ["-f", "folder\\\\in.mbox"],
               lambda w: "File name is not valid: folder\\\\in.mbox\r\n")
    error_case("a name ending in a dot", lambda w: ["-f", "in.mbox."],
               lambda w: "File name is not valid: in.mbox.\r\n")
    error_case("a name ending in a blank", lambda w: ["-f", "in.mbox "],
               lambda w: "File name is not valid: in.mbox \r\n")
    error_case("a colon in a name", lambda w: ["-f", "a:b:c"], lambda w: "File name is not valid: a:b:c\r\n")
    error_case("a network path whose attributes cannot be read", lambda w: ["-f", "\\\\server\\share\\x"],
               lambda w: "Could not read the attributes of \\\\server\\share\\x: ", prefix_only=True)

    def length(work, size):
        """A relative name whose completed path has size characters."""
        return "n" * (size - len(wine_path(work)) - 1)

    error_case("a completed path of 259 characters is taken", lambda w: ["-f", length(w, 259)],
               lambda w: f"File does not exist: {native(w, length(w, 259))}\r\n")
    error_case("a completed path of 260 characters is not", lambda w: ["-f", length(w, 260)],
               lambda w: f"File name is not valid: {length(w, 260)}\r\n")


def console_cases():
    with tempfile.TemporaryDirectory() as work:
        status, stdout, stderr = run(["-h"], work)
        check("help", (status, stdout, stderr), (0, HELP.replace(b"\n", b"\r\n"), b""))
        status, stdout, stderr = run([], work)
        check("usage", (status, stdout, stderr), (1, b"", b"You must specify an input-file!\r\n"
              b"You must specify an output-directory!\r\nUsage: mailcleave [options] -f MBOX-FILE -d DEST-DIR\r\n"))


def large_case():
    """A mailbox of more than 4 GiB is read to its end, with memory as flat as on Linux."""
    with tempfile.TemporaryDirectory(dir=os.environ.get("MAILCLEAVE_LARGE_DIR")) as work:
        block = (b"x" * 1023 + b"\n") * 1024
        with open(os.path.join(work, "in.mbox"), "wb") as f:
            for message in range(5):
                f.write(b"From a\nSubject: part %d\n\n" % message)
                for _ in range(900):
                    f.write(block)
            f.write(b"From b\nSubject: after 4 GiB\n\nthe end\n")
        size = os.path.getsize(os.path.join(work, "in.mbox"))
        started = time.monotonic()
        status, stdout, stderr = run(["-f", "in.mbox", "-d", "out"], work)
        seconds = time.monotonic() - started
        check("over 4 GiB: status", (status, stdout, stderr), (0, b"", b""))
        out = os.path.join(work, "out")
        names = sorted(os.listdir(out)) if os.path.isdir(out) else []
        check("over 4 GiB: files", names, ["after_4_GiB.eml"] + [f"part_{i}.eml" for i in range(5)])
        if "after_4_GiB.eml" in names:
            check("over 4 GiB: the last message", open(os.path.join(out, "after_4_GiB.eml"), "rb").read(),
                  b"Subject: after 4 GiB\r\n\r\nthe end\r\n")
            check("over 4 GiB: a large message", os.path.getsize(os.path.join(out, "part_4.eml")),
                  len(b"Subject: part 4\r\n\r\n") + 900 * 1024 * 1025)
        print(f"over 4 GiB: {size / 2**30:.2f} GiB split in {seconds:.1f} s under wine")


def unicode_cases():
    """Names that code page 1252 cannot hold, and one that it turns into a look-alike."""
    if GERMAN is None:
        failures.append("no German locale could be made: the Unicode cases did not run")
        return
    for folder in ["Почта", "邮件", "Mail 📬", "Łukasz"]:
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(os.path.join(work, folder))
            # Beside it the folder that Windows' best-fit mapping would make of it.
            os.mkdir(os.path.join(work, "Lukasz"))
            for where, subject in [(folder, b"right"), ("Lukasz", b"wrong")]:
                if where == "Lukasz" and folder == "Lukasz":
                    continue
                with open(os.path.join(work, where, "inbox.mbox"), "wb") as f:
                    f.write(b"From a\nSubject: %s\n\nx\n" % subject)
            name = f"{folder}: -f and -d"
            status, stdout, stderr = run(["-f", f"{folder}\\inbox.mbox", "-d", f"{folder}\\out"], work, GERMAN)
            check(name + ", status", (status, stdout, stderr), (0, b"", b""))
            check(name + ", files", files_in(os.path.join(work, folder, "out")),
                  {"right.eml": b"Subject: right\r\n\r\nx\r\n"})
            check(name + ", nothing elsewhere", files_in(os.path.join(work, "Lukasz", "out")), None)
            status, stdout, stderr = run(["-f", "inbox.mbox", "-d", "here"], os.path.join(work, folder), GERMAN)
            check(f"{folder}: relative paths in it", (status, files_in(os.path.join(work, folder, "here"))),
                  (0, {"right.eml": b"Subject: right\r\n\r\nx\r\n"}))
            status, stdout, stderr = run(["-f", f"{folder}\\missing.mbox"], work, GERMAN)
            check(f"{folder}: a message naming it, UTF-8 on a pipe", (status, stderr),
                  (1, f"File does not exist: {wine_path(work)}\\{folder}\\missing.mbox\r\n".encode()))


def decoded_cases():
    """Decoded subjects give names that code page 1252 cannot hold, compared without case as
    Windows compares them; --message-times gives the files the messages' dates."""
    split_case("decoded names outside the ANSI code page",
               b"From a\nSubject: =?koi8-r?B?8NLJ18XULCDNydI=?=\n\n1\n"
               b"From b\nSubject: =?iso-2022-jp?B?GyRCMnE1RCROJCpDTiRpJDsbKEI=?=\n\n2\n"
               b"From c\nSubject: =?utf-8?B?8J+TrCBNYWls?=\n\n3\n",
               {"Привет_мир.eml": b"Subject: =?koi8-r?B?8NLJ18XULCDNydI=?=\r\n\r\n1\r\n",
                "会議のお知らせ.eml": b"Subject: =?iso-2022-jp?B?GyRCMnE1RCROJCpDTiRpJDsbKEI=?=\r\n\r\n2\r\n",
                "_Mail.eml": b"Subject: =?utf-8?B?8J+TrCBNYWls?=\r\n\r\n3\r\n"},
               options=["--decode-subjects"])
    split_case("decoded names that differ only in case collide",
               "From a\nSubject: Äpfel\n\n1\nFrom b\nSubject: äpfel\n\n2\n"
               "From c\nSubject: ΣΟΦΊΑ\n\n3\nFrom d\nSubject: σοφία\n\n4\n".encode(),
               {"Äpfel.eml": b"Subject: \xc3\x84pfel\r\n\r\n1\r\n",
                "äpfel0001.eml": b"Subject: \xc3\xa4pfel\r\n\r\n2\r\n",
                "ΣΟΦΊΑ.eml": "Subject: ΣΟΦΊΑ\r\n\r\n3\r\n".encode(),
                "σοφία0001.eml": "Subject: σοφία\r\n\r\n4\r\n".encode()},
               options=["--decode-subjects"])
    # Wine takes its zone from TZ. Summer time ended on 29 Oct 2006 in New York, on 4 Nov in
    # 2007: this year's rules for every year put the first an hour late. Before 1601 no prefix.
    split_case("--date-prefix: the summer time of each date's year",
               b"From a\nSubject: a\nDate: Fri, 3 Nov 2006 12:00:00 +0000\n\n1\n"
               b"From b\nSubject: b\nDate: Sat, 3 Nov 2007 12:00:00 +0000\n\n2\n"
               b"From c\nSubject: c\nDate: Sat, 1 Jan 1600 12:00:00 +0000\n\n3\n",
               {"2006-11-03_0700_a.eml": b"Subject: a\r\nDate: Fri, 3 Nov 2006 12:00:00 +0000\r\n\r\n1\r\n",
                "2007-11-03_0800_b.eml": b"Subject: b\r\nDate: Sat, 3 Nov 2007 12:00:00 +0000\r\n\r\n2\r\n",
                "c.eml": b"Subject: c\r\nDate: Sat, 1 Jan 1600 12:00:00 +0000\r\n\r\n3\r\n"},
               options=["--date-prefix"], env={"TZ": "America/New_York"})
    # Germany had no summer time from 1950 to 1979, which Windows' own rules do not know.
    split_case("--date-prefix: a year without summer time",
               b"From a\nSubject: a\nDate: Tue, 1 Jul 1975 12:00:00 +0000\n\n1\n"
               b"From b\nSubject: b\nDate: Wed, 1 Jul 2020 12:00:00 +0000\n\n2\n",
               {"1975-07-01_1300_a.eml": b"Subject: a\r\nDate: Tue, 1 Jul 1975 12:00:00 +0000\r\n\r\n1\r\n",
                "2020-07-01_1400_b.eml": b"Subject: b\r\nDate: Wed, 1 Jul 2020 12:00:00 +0000\r\n\r\n2\r\n"},
               options=["--date-prefix"], env={"TZ": "Europe/Berlin"})
    with tempfile.TemporaryDirectory() as work:
        big = b"x" * (3 * 1024 * 1024)
        with open(os.path.join(work, "in.mbox"), "wb") as f:
            f.write(b"From a\nSubject: dated\nDate: Mon, 1 Jan 2001 10:00:00 +0100\n\n1\n"
                    b"From b Tue Jan  2 10:00:00 2001\nSubject: separator\n\n2\n"
                    b"From c\nSubject: big\nDate: 3 Jan 2001 10:00:00 +0000\n\n" + big + b"\n"
                    b"From d\nSubject: undated\n\n4\n")
        before = time.time()
        status, stdout, stderr = run(["--message-times", "-f", "in.mbox", "-d", "out"], work)
        check("--message-times: status", (status, stdout, stderr), (0, b"", b""))
        out = os.path.join(work, "out")
        times = {name: int(os.stat(os.path.join(out, name)).st_mtime)
                 for name in ["dated.eml", "separator.eml", "big.eml"] if os.path.exists(os.path.join(out, name))}
        check("--message-times: times", times,
              {"dated.eml": 978339600, "separator.eml": 978429600, "big.eml": 978516000})
        undated = os.path.join(out, "undated.eml")
        check("--message-times: a message without a date keeps the time of writing",
              os.path.exists(undated) and os.stat(undated).st_mtime >= before - 2, True)


def long_path_case():
    """Message files whose full paths pass 260 characters, below a directory of 259 (wine does
    not enforce the limit, so this shows only that the long forms work)."""
    with tempfile.TemporaryDirectory() as work:
        prefix = len(wine_path(work)) + 1
        deep = "d" * (259 - prefix)
        with open(os.path.join(work, "in.mbox"), "wb") as f:
            f.write(b"From a\nSubject: %s\n\nx\n" % (b"s" * 40) * 2)
        status, stdout, stderr = run(["-f", "in.mbox", "-d", deep], work)
        check("long paths", (status, stderr, sorted(files_in(os.path.join(work, deep)) or {})),
              (0, b"", ["s" * 23 + "0001.eml", "s" * 27 + ".eml"]))


def name_cases():
    """Names a person shapes: ASCII names from ICU's transliterators, device names that fields
    give (as a folder and as a file), and paths kept within the 259 characters that Explorer
    opens, below a deep output directory, or one warning where they cannot be."""
    split_case("--ascii-names",
               "From a\nSubject: Grüße aus Köln\n\n1\nFrom b\nSubject: Привет\n\n2\n".encode(),
               {"Grusse_aus_Koln.eml": "Subject: Grüße aus Köln\r\n\r\n1\r\n".encode(),
                "Privet.eml": "Subject: Привет\r\n\r\n2\r\n".encode()},
               options=["--ascii-names"])
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "in.mbox"), "wb") as f:
            f.write(b"From a\nFrom: CON <con@example.org>\nSubject: NUL\n\n1\n")
        status, stdout, stderr = run(["--name", "{from}/{subject}", "-f", "in.mbox", "-d", "out"],
                                     work)
        check("device names from fields", (status, stderr, tree(os.path.join(work, "out"))),
              (0, b"", {"CON_0001/": None, "CON_0001/NUL_0001.eml":
                        b"From: CON <con@example.org>\r\nSubject: NUL\r\n\r\n1\r\n"}))
    for name, room, subject_length, expected, warned in [
            # The folder's path leaves 40 characters: 31 of the name, its number and ".eml".
            ("a template within 259 characters", 40, None, ["s" * 31 + ".eml", "s" * 31 + "_0001.eml"],
             False),
            ("--subject-length within 259 characters", 40, "100",
             ["s" * 32 + ".eml", "s" * 32 + "0001.eml"], False),
            ("a template that cannot keep within them keeps 8 characters and warns once", 10, None,
             ["s" * 8 + ".eml", "s" * 8 + "_0001.eml"], True)]:
        with tempfile.TemporaryDirectory() as work:
            deep = "d" * (259 - (len(wine_path(work)) + 1) - 1 - room)
            with open(os.path.join(work, "in.mbox"), "wb") as f:
                f.write(b"From a\nSubject: %s\n\nx\n" % (b"s" * 100) * 2)
            options = ["--subject-length", subject_length] if subject_length else ["--name", "{subject}"]
            status, stdout, stderr = run([*options, "-f", "in.mbox", "-d", deep], work)
            first = wine_path(os.path.join(work, deep)) + "\\" + expected[0]
            message = (first + ": longer than the 259 characters that many Windows programs open,"
                       " as are perhaps later paths of this run\r\n").encode() if warned else b""
            check(name, (status, stderr, sorted(files_in(os.path.join(work, deep)) or {})),
                  (0, message, sorted(expected)))


def kill_cases():
    """A run killed at any moment, whatever the signal, leaves only complete files."""
    rng = random.Random(20261221)
    mailbox = b"".join(b"From x\nSubject: message %d\n\n%s\n" % (i % 37, bytes([97 + i % 26]) * (2000 + i * 997 % 300000))
                       for i in range(400))
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "in.mbox"), "wb") as f:
            f.write(mailbox)
        started = time.monotonic()
        status, _, stderr = run(["-f", "in.mbox", "-d", "whole"], work)
        duration = time.monotonic() - started
        whole = files_in(os.path.join(work, "whole"))
        check("kills: the whole run", (status, stderr, len(whole or {})), (0, b"", 400))
        left, partial = 0, 0
        for trial, sig in enumerate([signal.SIGKILL, signal.SIGTERM, signal.SIGINT] * 4):
            out = f"out{trial}"
            process = subprocess.Popen(["wine", EXE, "-f", "in.mbox", "-d", out], cwd=work,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL,
                                       env={**os.environ, "WINEDEBUG": "-all"})
            time.sleep(rng.uniform(0.3, max(0.4, duration)))
            process.send_signal(sig)
            process.wait()
            # The wine server closes a dead process's handles, and with them its marked files.
            for _ in range(50):
                files = files_in(os.path.join(work, out)) or {}
                if not any(name.startswith(".mailcleave-incomplete-") for name in files):
                    break
                time.sleep(0.1)
            for name, content in files.items():
                if name.startswith(".mailcleave-incomplete-"):
                    left += 1
                elif whole.get(name) != content:
                    partial += 1
        check("kills: temporary and cut-off files left", (left, partial), (0, 0))


def sharing_cases():
    """A mailbox that another program holds open for writing and deleting is read; one that it
    shares with nobody is refused with the system's reason."""
    if HOLD is None:
        return
    for share, expected in [("all", None), ("none", "Could not open file ")]:
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "in.mbox"), "wb") as f:
                f.write(b"Subject: held\n\nx\n")
            holder = subprocess.Popen(["wine", HOLD, wine_path(work + "/in.mbox"), share], cwd=work,
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      env={**os.environ, "WINEDEBUG": "-all"})
            check(f"held ({share}): the helper holds it", holder.stdout.readline().strip(), b"held")
            status, stdout, stderr = run(["-f", "in.mbox", "-d", "out"], work)
            holder.stdin.close()
            holder.wait()
            if expected is None:
                check(f"held ({share}): read", (status, stderr, files_in(os.path.join(work, "out"))),
                      (0, b"", {"held.eml": b"Subject: held\r\n\r\nx\r\n"}))
            else:
                message = f"{expected}{wine_path(work)}\\in.mbox: ".encode()
                check(f"held ({share}): refused", (status, stderr[:len(message)]), (1, message))
                check(f"held ({share}): a reason of the system's", b"Invalid argument" in stderr
                      or stderr.endswith(b": \r\n"), False)


def input_cases():
    """Standard input through a pipe, as bytes; compressed mailboxes from a file and a pipe."""
    mailbox = b"From a\nSubject: one\n\nx\x1ay\r\n\r\nFrom b\r\nSubject: two\r\n\r\n>From z\n"
    expected = {"one.eml": b"Subject: one\r\n\r\nx\x1ay\r\n\r\n", "two.eml": b"Subject: two\r\n\r\n>From z\r\n"}
    compressed = {"plain": mailbox, "gzip": gzip.compress(mailbox), "bzip2": bz2.compress(mailbox),
                  "xz": lzma.compress(mailbox),
                  "two gzip members": gzip.compress(mailbox[:20]) + gzip.compress(mailbox[20:])}
    if shutil.which("zstd"):
        compressed["zstd"] = subprocess.run(["zstd", "-q", "-c"], input=mailbox, capture_output=True).stdout
    for name, data in compressed.items():
        for piped in (False, True):
            what = f"{name} from {'a pipe' if piped else 'a file'}"
            with tempfile.TemporaryDirectory() as work:
                box = os.path.join(work, "in.box")
                with open(box, "wb") as f:
                    f.write(data)
                if piped:
                    feeder = subprocess.Popen(["cat", box], stdout=subprocess.PIPE)
                    status, stdout, stderr = run(["-f", "-", "-d", "out"], work, stdin=feeder.stdout)
                    feeder.stdout.close()
                    feeder.wait()
                else:
                    status, stdout, stderr = run(["-f", "in.box", "-d", "out"], work)
                check(what + ": status", (status, stdout, stderr), (0, b"", b""))
                check(what + ": files", files_in(os.path.join(work, "out")), expected)
    cut = gzip.compress(mailbox * 50)[:-30]
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "cut.gz"), "wb") as f:
            f.write(cut)
        with open(os.path.join(work, "cut.gz"), "rb") as f:
            status, stdout, stderr = run(["-f", "-", "-d", "out"], work, stdin=f)
        message = b"Error while reading standard input: "
        check("a cut gzip stream: status and message", (status, stderr[:len(message)]), (1, message))


def split_input(work, data, options=(), piped=False):
    """Status, standard error, files and the mailbox's shown name of a run over data, from a
    file or through a pipe; each call gets a mailbox and an output directory of its own."""
    split_input.count = getattr(split_input, "count", 0) + 1
    box, out = f"box{split_input.count}", f"out{split_input.count}"
    with open(os.path.join(work, box), "wb") as f:
        f.write(data)
    if piped:
        feeder = subprocess.Popen(["cat", os.path.join(work, box)], stdout=subprocess.PIPE)
        status, _, stderr = run([*options, "-f", "-", "-d", out], work, stdin=feeder.stdout)
        feeder.stdout.close()
        feeder.wait()
    else:
        status, _, stderr = run([*options, "-f", box, "-d", out], work)
    name = "standard input" if piped else f"{wine_path(work)}\\{box}"
    return status, stderr.decode(errors="replace"), files_in(os.path.join(work, out)) or {}, name


def check_error_line(what, status, stderr, name):
    """Status 1 and exactly one line, the read error naming the mailbox."""
    check(what + ": status and one error line",
          (status, stderr.startswith(f"Error while reading {name}: "), stderr.count("\n")), (1, True, 1))


def compressors():
    packers = {"gzip": lambda data: gzip.compress(data, mtime=0), "bzip2": bz2.compress,
               "xz": lzma.compress}
    if shutil.which("zstd"):
        packers["zstd"] = lambda data: subprocess.run(["zstd", "-q", "-c"], input=data,
                                                      capture_output=True, check=True).stdout
    return packers


def words_corpus(count):
    """Messages of random words, some subjects repeated, so that a compressed stream of them
    has many blocks and a cut falls inside a message."""
    rng = random.Random(30)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(1, 9)))
             for _ in range(3000)]
    return b"".join(b"From x@y Mon Dec 21 13:00:00 2026\nSubject: " +
                    (b"Weekly status" if index % 4 == 0 else b"Report %d" % index) + b"\n\n" +
                    b"".join(b" ".join(rng.choice(words) for _ in range(rng.randint(0, 14))) + b"\n"
                             for _ in range(rng.randint(5, 120)))
                    for index in range(count))


def whole_messages(text):
    """How many messages of text, a mailbox's start, are whole: all but the last, which may
    go on."""
    return max(0, sum(1 for line in text.split(b"\n") if line.startswith(b"From ")) - 1)


def after_stream_cases():
    """What follows a compressed stream: padding, text, a cut second stream, bytes that begin
    no stream between two or at the end. A reader that stops at the first stream, or takes
    everything after it for garbage, gives other statuses or files."""
    one, two = b"From a\nSubject: one\n\nfirst\n", b"From b\nSubject: two\n\nsecond\n"
    both = {"one.eml": b"Subject: one\r\n\r\nfirst\r\n", "two.eml": b"Subject: two\r\n\r\nsecond\r\n"}
    with tempfile.TemporaryDirectory() as work:
        for format, compress in compressors().items():
            first, second = compress(one), compress(two)
            cases = [
                ("text after the last stream", first + two, 0, both),
                ("NUL padding after the last stream", first + b"\0" * 1000, 0, {"one.eml": both["one.eml"]}),
                ("NUL padding after two streams", first + second + b"\0" * 8, 0, both),
                ("a second stream cut after 4 bytes", first + second[:4], 1, {}),
                ("a second stream cut after 12 bytes", first + second[:12], 1, {}),
                ("bytes that begin no stream between two", first + b"junk" + second, 1, {}),
                ("NUL bytes not in fours between two", first + b"\0\0\0" + second, 1, {}),
                ("other bytes after the last stream", first + b"not a stream\n", 1,
                 {"one.eml": both["one.eml"]}),
            ]
            if format == "xz":
                # Stream padding, NUL bytes in fours, is part of the format: xz -dc reads on.
                cases.append(("stream padding between two", first + b"\0" * 8 + second, 0, both))
            for piped in (False, True):
                for case, data, want_status, want_files in cases:
                    what = f"{format}, {case}, from {'a pipe' if piped else 'a file'}"
                    status, stderr, files, name = split_input(work, data, piped=piped)
                    check(what + ": status and files", (status, files), (want_status, want_files))
                    if case.startswith("other bytes"):
                        check(what + ": the warning", stderr, f"{name}: trailing garbage ignored\r\n")
                    elif want_status:
                        check_error_line(what, status, stderr, name)
                    else:
                        check(what + ": silent", stderr, "")


def gzip_damage_cases():
    """gzip as zlib reads it: a changed byte that still decodes is caught by the member's
    CRC32 or length, a header cut short is an error and no message, and a stream cut in the
    middle keeps every message that zlib decodes whole before the cut."""
    plain = words_corpus(300)
    with tempfile.TemporaryDirectory() as work:
        status, stderr, expected, _ = split_input(work, plain)
        check("the gzip corpus splits", (status, stderr, len(expected) > 200), (0, "", True))
        packed = gzip.compress(plain, mtime=0)
        # Stored blocks: a changed byte decodes to a changed message that only the check sees.
        stored = bytearray(gzip.compress(plain, compresslevel=0, mtime=0))
        stored[len(stored) // 2] ^= 0x01
        damaged = [("a byte changed in a stored block", bytes(stored)),
                   ("the CRC32 changed", packed[:-8] + bytes([packed[-8] ^ 1]) + packed[-7:]),
                   ("the length changed", packed[:-4] + bytes([packed[-4] ^ 1]) + packed[-3:])]
        damaged += [(f"cut after {size} bytes of the header", packed[:size]) for size in range(4, 11)]
        for piped in (False, True):
            for case, data in damaged:
                what = f"gzip, {case}, from {'a pipe' if piped else 'a file'}"
                status, stderr, files, name = split_input(work, data, piped=piped)
                check_error_line(what, status, stderr, name)
                if case.startswith("cut after"):
                    check(what + ": no message", files, {})
            for share in (3, 5, 8):
                cut = packed[: len(packed) * share // 10]
                whole = whole_messages(zlib.decompressobj(31).decompress(cut))
                what = f"gzip cut at {share}0 %, from {'a pipe' if piped else 'a file'}"
                status, stderr, files, name = split_input(work, cut, piped=piped)
                check_error_line(what, status, stderr, name)
                check(what + ": every message whole before the cut, and none changed",
                      (len(files) >= whole, all(expected.get(n) == c for n, c in files.items())),
                      (True, True))


def store_cases():
    """-r over a folder tree and over a zip and a tgz of it: names Windows cannot hold are
    mapped, folders that fall on one name (also without case) are numbered, and entry names
    outside the ANSI code page come through whole."""
    def mailbox(subject):
        return f"From a\nSubject: {subject}\n\nbody\n".encode()

    def message(subject):
        return f"Subject: {subject}\r\n\r\nbody\r\n".encode()

    entries = {"Inbox": mailbox("in"), "INBOX.mbox": mailbox("upper"), "a:b": mailbox("colon"),
               "a_b": mailbox("underscore"), "Trash.": mailbox("dot"),
               "\u65e5\u672c\u8a9e/bz.mbox": mailbox("jp"), "a/\u043f\u043b\u043e\u0445\u043e.mbox": mailbox("ru"),
               "Inbox.sbd/Work": mailbox("work"), "Inbox.msf": b"index",
               "aux.2019": mailbox("aux"), "con.txt": mailbox("con"), "nul.old.mbox": mailbox("nul"),
               "COM\u00b9": mailbox("com")}
    expected = {"Inbox/": None, "Inbox/in.eml": message("in"), "Inbox/Work/": None,
                "Inbox/Work/work.eml": message("work"), "INBOX0001/": None,
                "INBOX0001/upper.eml": message("upper"), "a_b/": None, "a_b/colon.eml": message("colon"),
                "a_b0001/": None, "a_b0001/underscore.eml": message("underscore"), "Trash_/": None,
                "Trash_/dot.eml": message("dot"), "\u65e5\u672c\u8a9e/": None, "\u65e5\u672c\u8a9e/bz/": None,
                "\u65e5\u672c\u8a9e/bz/jp.eml": message("jp"), "a/": None, "a/\u043f\u043b\u043e\u0445\u043e/": None,
                "a/\u043f\u043b\u043e\u0445\u043e/ru.eml": message("ru"),
                # Device names whatever follows their dot, numbered before it; the subjects
                # are device names too, so their files are numbered as well.
                "aux0001.2019/": None, "aux0001.2019/aux0001.eml": message("aux"),
                "con0001.txt/": None, "con0001.txt/con0001.eml": message("con"),
                "nul0001.old/": None, "nul0001.old/nul0001.eml": message("nul"),
                "COM\u00b90001/": None, "COM\u00b90001/com.eml": message("com")}
    # Sorted as the walk of a folder takes them; an archive's entries come in this order too.
    order = ["Inbox", "Inbox.msf", "Inbox.sbd/Work", "INBOX.mbox", "a:b", "a_b", "Trash.",
             "\u65e5\u672c\u8a9e/bz.mbox", "a/\u043f\u043b\u043e\u0445\u043e.mbox", "aux.2019",
             "con.txt", "nul.old.mbox", "COM\u00b9"]
    import io
    import tarfile
    import zipfile
    for kind in ("zip", "tgz"):
        with tempfile.TemporaryDirectory() as work:
            archive = os.path.join(work, "store." + kind)
            if kind == "zip":
                with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
                    for name in order:
                        z.writestr(name, entries[name])
            else:
                with tarfile.open(archive, "w:gz", format=tarfile.PAX_FORMAT) as t:
                    for name in order:
                        info = tarfile.TarInfo(name)
                        info.size = len(entries[name])
                        t.addfile(info, io.BytesIO(entries[name]))
            status, stdout, stderr = run(["-r", "-f", "store." + kind, "-d", "out"], work)
            check(f"a {kind} of a store: status", (status, stdout, stderr), (0, b"", b""))
            check(f"a {kind} of a store: files", tree(os.path.join(work, "out")), expected)
            status, stdout, stderr = run(["-f", "store." + kind, "-d", "plain"], work)
            check(f"a {kind} without -r: status", status, 1)

    # The output directory inside the store is passed over, however its path is written.
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "store", "Inbox.sbd"))
        with open(os.path.join(work, "store", "Inbox"), "wb") as f:
            f.write(mailbox("in"))
        with open(os.path.join(work, "store", "Inbox.sbd", "Work"), "wb") as f:
            f.write(mailbox("work"))
        for _ in range(2):
            status, stdout, stderr = run(["-r", "-f", "store", "-d", "store\\OUT"], work)
            check("output inside the store: status", (status, stdout, stderr), (0, b"", b""))
        check("output inside the store: files", sorted(tree(os.path.join(work, "store", "OUT"))),
              ["Inbox/", "Inbox/Work/", "Inbox/Work/work.eml", "Inbox/Work/work0001.eml",
               "Inbox/in.eml", "Inbox/in0001.eml"])


def takeout_zip_case():
    """A zip whose non-ASCII names carry the UTF-8 flag, as Python's zipfile and a German
    Takeout write them, is read by those names, whatever the ANSI code page."""
    import zipfile
    name = "Takeout/Mail/Alle Nachrichten einschließlich Spam und Papierkorb.mbox"
    folder = "Takeout/Mail/Alle Nachrichten einschließlich Spam und Papierkorb/"
    for locale, env in [("the default code page", None), ("code page 1252", GERMAN)]:
        if locale == "code page 1252" and GERMAN is None:
            failures.append("no German locale could be made: the Takeout zip ran once")
            continue
        with tempfile.TemporaryDirectory() as work:
            with zipfile.ZipFile(os.path.join(work, "takeout.zip"), "w", zipfile.ZIP_DEFLATED) as z:
                z.writestr(name, b"From a\nSubject: kept\n\nx\n")
            flags = zipfile.ZipFile(os.path.join(work, "takeout.zip")).infolist()[0].flag_bits
            status, stdout, stderr = run(["-r", "-f", "takeout.zip", "-d", "out"], work, env)
            check(f"a Takeout zip under {locale}", (flags & 0x800, status, stdout, stderr,
                                                    tree(os.path.join(work, "out"))),
                  (0x800, 0, b"", b"", {"Takeout/": None, "Takeout/Mail/": None, folder: None,
                                        folder + "kept.eml": b"Subject: kept\r\n\r\nx\r\n"}))


def cut_store_cases():
    """An archive cut inside its second mailbox ends the run with one line naming that
    mailbox, after every message of the first and every one of the second that ended before
    the cut; a reader that drops what it decoded last before the damage keeps fewer."""
    import io
    import itertools
    import struct
    import tarfile
    import zipfile

    def mailbox(*subjects):
        return b"".join(b"From x@y Sat Dec 20 12:00:00 2026\nSubject: %s\n\nbody\n" % s.encode()
                        for s in subjects)

    first = mailbox(*(f"f{index:03d}" for index in range(30)))
    messages = [mailbox(f"m{index:04d}") for index in range(1000)]
    second = b"".join(messages)
    ends = list(itertools.accumulate(len(message) for message in messages))

    def made(kind, path):
        """Writes the archive; gives a function from its cut bytes to how many bytes of the
        second mailbox can be read from them."""
        if kind.startswith("zip"):
            method = zipfile.ZIP_DEFLATED if kind == "zip, deflated" else zipfile.ZIP_STORED
            with zipfile.ZipFile(path, "w", method) as archive:
                archive.writestr("a/first.mbox", first)
                archive.writestr("b/second.mbox", second)
            with open(path, "rb") as f:
                data = f.read()
            at = data.index(b"PK\x03\x04", 4)  # the second entry's local header
            name_length, extra_length = struct.unpack("<HH", data[at + 26:at + 30])
            start = at + 30 + name_length + extra_length
            if method == zipfile.ZIP_STORED:
                return lambda cut: len(cut) - start
            return lambda cut: len(zlib.decompressobj(-15).decompress(cut[start:]))
        with tarfile.open(path, "w:gz" if kind == "tgz" else "w", format=tarfile.USTAR_FORMAT) as archive:
            for name, content in (("a/first.mbox", first), ("b/second.mbox", second)):
                info = tarfile.TarInfo(name)
                info.size = len(content)
                archive.addfile(info, io.BytesIO(content))
        with tarfile.open(path) as archive:
            start = archive.getmember("b/second.mbox").offset_data
        if kind == "tgz":
            return lambda cut: len(zlib.decompressobj(31).decompress(cut)) - start
        return lambda cut: len(cut) - start

    for kind in ("zip, stored", "zip, deflated", "tar", "tgz"):
        with tempfile.TemporaryDirectory() as work:
            readable = made(kind, os.path.join(work, "whole"))
            with open(os.path.join(work, "whole"), "rb") as f:
                data = f.read()
            data = data[: len(data) * 3 // 4]
            with open(os.path.join(work, "cut"), "wb") as f:
                f.write(data)
            status, stdout, stderr = run(["-r", "-f", "cut", "-d", "out"], work)
            got = tree(os.path.join(work, "out"))
            firsts = [name for name in got if name.startswith("a/first/f")]
            seconds = sorted(name for name in got if name.startswith("b/second/m"))
            # The message that ended at the cut may wait for a next "From " line.
            before = sum(1 for end in ends if end <= readable(data)) - 1
            line = f"Error while reading {wine_path(work)}\\cut\\b\\second.mbox: ".encode()
            check(f"a cut {kind}: status and one line naming the mailbox",
                  (status, stdout, stderr.startswith(line), stderr.count(b"\n")), (1, b"", True, 1))
            check(f"a cut {kind}: the first mailbox whole", len(firsts), 30)
            check(f"a cut {kind}: the second's messages before the cut, whole",
                  (seconds == [f"b/second/m{i:04d}.eml" for i in range(len(seconds))],
                   len(seconds) >= before,
                   all(got[name] == messages[i].split(b"\n", 1)[1].replace(b"\n", b"\r\n")
                       for i, name in enumerate(seconds))), (True, True, True))


def shown_name_cases():
    """Control bytes in a mailbox's or an archive entry's name, shown in a warning or an
    error, are backslash escapes: they neither steer wine's console nor forge a line, and a
    pipe gets the same text."""
    import fcntl
    import io
    import struct
    import tarfile
    import termios
    hostile, hostile_shown = "\x1b]0;pwned\x07\rForged", "\\033]0;pwned\\a\\rForged"
    mail = b"".join(b"From x@y Sat Dec 20 12:00:00 2026\nSubject: m%d\n\nbody\n" % i for i in range(2000))

    def tar(path, entries, cut=False):
        with tarfile.open(path, "w", format=tarfile.PAX_FORMAT) as archive:
            for name, content in entries:
                info = tarfile.TarInfo(name)
                if content is None:
                    info.type, info.linkname = tarfile.SYMTYPE, "/tmp"
                    archive.addfile(info)
                else:
                    info.size = len(content)
                    archive.addfile(info, io.BytesIO(content))
        if cut:
            with open(path, "rb") as f:
                data = f.read()
            with open(path, "wb") as f:
                f.write(data[: len(data) // 2])

    def entries(work):
        # A link, and a name holding the C1 control that some terminals take for ESC [.
        tar(os.path.join(work, "store.tar"),
            [("Mail/" + hostile, None), ("Mail/a\u009bb", b"no mail\n"), ("Mail/Inbox", mail[:60])])
        store = f"{wine_path(work)}\\store.tar\\Mail\\"
        return (["-r", "-f", "store.tar", "-d", "out"], 0,
                [f"link in the archive, skipped: {store}{hostile_shown}",
                 f"not a mailbox, skipped: {store}a\\302\\233b",
                 "2 files skipped, as the warnings above say"])

    def cut_entry(work):
        tar(os.path.join(work, "cut.tar"), [("Mail/\x1b[2JInbox", mail)], cut=True)
        return (["-r", "-f", "cut.tar", "-d", "out"], 1,
                [f"Error while reading {wine_path(work)}\\cut.tar\\Mail\\\\033[2JInbox: Truncated tar archive"])

    def invalid_name(work):
        return ["-f", "no\nsuch\r", "-d", "out"], 1, ["File name is not valid: no\\nsuch\\r"]

    def stray_argument(work):
        with open(os.path.join(work, "in.mbox"), "wb") as f:
            f.write(mail[:60])
        return (["-f", "in.mbox", "-d", "out", "\x1b[2J"], 0,
                ["No arguments without option switch allowed:", "\\033[2J"])

    for case in (entries, cut_entry, invalid_name, stray_argument):
        with tempfile.TemporaryDirectory() as work:
            arguments, want_status, lines = case(work)
            status, _, stderr = run(arguments, work)
            check(f"{case.__name__} into a pipe", (status, stderr),
                  (want_status, "".join(line + "\r\n" for line in lines).encode()))
            # On wine's console, wide enough for every line; a run that ends well adds its summary.
            master, console = pty.openpty()
            fcntl.ioctl(console, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 250, 0, 0))
            shown = []
            reader = threading.Thread(target=terminal_screen.read_all, args=(master, shown))
            reader.start()
            status = subprocess.run(["wine", EXE, *arguments], cwd=work, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=console,
                                    env={**os.environ, "WINEDEBUG": "-all"}).returncode
            os.close(console)
            reader.join()
            try:
                rows = terminal_screen.screen(b"".join(shown))  # fails on any other escape sequence
            except AssertionError as error:
                rows = [str(error)]
            check(f"{case.__name__} on the console", (status, rows[:len(lines)]), (want_status, lines))


def full_disk_case():
    """A disk that fills up in the middle of a message says so (a tmpfs of 1 MiB, as root)."""
    if os.geteuid() != 0:
        return
    with tempfile.TemporaryDirectory() as work:
        disk = os.path.join(work, "disk")
        os.mkdir(disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", disk]).returncode != 0:
            return
        try:
            with open(os.path.join(work, "in.mbox"), "wb") as f:
                f.write(b"From a\nSubject: small\n\nfits\nFrom b\nSubject: big\n\n" + b"b" * 3000000 + b"\n")
            status, stdout, stderr = run(["-f", "in.mbox", "-d", "disk\\out"], work)
            message = f"Could not write file {wine_path(disk)}\\out\\big.eml: ".encode()
            check("a full disk: status and path", (status, stderr[:len(message)]), (1, message))
            check("a full disk: the system's reason", b"Invalid argument" in stderr, False)
            check("a full disk: the files", sorted(os.listdir(os.path.join(disk, "out"))), ["small.eml"])
            print("a full disk says:", stderr.decode(errors="replace").strip())
        finally:
            subprocess.run(["umount", disk])


def progress_cases():
    # Enough messages that the run lasts well past the second before the first line: under
    # wine each file takes milliseconds.
    count = 2000
    mailbox = b"".join(b"From x\nSubject: m%d\n\n" % n + b"body line\n" * 20 for n in range(count))
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "in.mbox"), "wb") as f:
            f.write(mailbox)
        # Standard error on a terminal is wine's console, which shows what the console calls
        # draw as the escape sequences of a terminal.
        master, console = pty.openpty()
        shown = []
        reader = threading.Thread(target=terminal_screen.read_all, args=(master, shown))
        reader.start()
        status = subprocess.run(["wine", EXE, "-f", "in.mbox", "-d", "drawn"], cwd=work,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=console,
                                env={**os.environ, "WINEDEBUG": "-all"}).returncode
        os.close(console)
        reader.join()
        written = b"".join(shown)
        check("a console: drawn", (status, b" messages, " in written), (0, True))
        # Erased, and the summary of the run stays alone.
        summary = (f"{count:,} messages: {count:,} written in " + r"[0-9.:]+( s)?").encode()
        rows = terminal_screen.screen(written)
        check("a console: erased", len(rows) == 1 and bool(re.fullmatch(summary.decode(), rows[0])),
              True)
        status, stdout, stderr = run(["--progress", "-f", "in.mbox", "-d", "out"], work)
        lines = stderr.split(b"\r\n")
        check("--progress into a pipe: status", (status, stdout, lines[-1]), (0, b"", b""))
        lines.pop()
        check("--progress into a pipe: the summary",
              bool(lines and re.fullmatch(summary, lines.pop())), True)
        lines.append(b"")
        check("--progress into a pipe: lines", [line for line in lines[:-1] if not re.fullmatch(
            rb"[0-9.]+ [KM]?i?B of [0-9.]+ [KM]?i?B \([0-9]+%\), [0-9]+ messages?, [0-9.]+ [KM]?i?B/s"
            rb"(, [0-9:]+ left)?", line)], [])
        final = lines[-2] if len(lines) > 1 else b""
        check("--progress into a pipe: the final counts",
              (b"(100%)" in final, b", %d messages, " % count in final), (True, True))
        check("--progress into a pipe: the files", len(os.listdir(os.path.join(work, "out"))), count)
    split_case("--no-progress is taken", b"From a\nSubject: quiet\n\nq\n",
               {"quiet.eml": b"Subject: quiet\r\n\r\nq\r\n"}, ["--no-progress"])


def resume_cases():
    """--update finishes a killed run as one run, finds files whatever the case of their names,
    and writes nothing over a complete split; --skip-duplicates and --manifest agree with
    Python's hashlib on the files."""
    rng = random.Random(32)
    mailbox = b"".join(b"From x\nSubject: message %d\n\n%s\n" % (i % 23, bytes([97 + i % 26]) * (2000 + i * 997 % 200000))
                       for i in range(300))
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "in.mbox"), "wb") as f:
            f.write(mailbox)
        started = time.monotonic()
        status, _, _ = run(["-f", "in.mbox", "-d", "whole"], work)
        duration = time.monotonic() - started
        whole = files_in(os.path.join(work, "whole"))
        for trial in range(2):
            out = f"resumed{trial}"
            process = subprocess.Popen(["wine", EXE, "-f", "in.mbox", "-d", out], cwd=work,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL,
                                       env={**os.environ, "WINEDEBUG": "-all"})
            time.sleep(rng.uniform(0.3, max(0.4, duration)))
            process.send_signal(signal.SIGKILL)
            process.wait()
            time.sleep(0.5)
            status, _, stderr = run(["--update", "-f", "in.mbox", "-d", out], work)
            check(f"--update after a kill {trial}", (status, stderr, files_in(os.path.join(work, out)) == whole),
                  (0, b"", True))
        status, _, stderr = run(["--update", "--progress", "-f", "in.mbox", "-d", "whole"], work)
        check("--update over a complete split", (status, bool(re.search(
            rb"300 messages: 0 written, 300 already there in ", stderr)), files_in(os.path.join(work, "whole")) == whole),
            (0, True, True))
        # Names compare without case: a file of other bytes under one spelling is passed over,
        # the message's own file under another is found.
        case = os.path.join(work, "case")
        os.mkdir(case)
        with open(os.path.join(case, "hello.eml"), "wb") as f:
            f.write(b"Subject: Hello\r\n\r\nOTHER\r\n")
        with open(os.path.join(case, "HELLO0001.eml"), "wb") as f:
            f.write(b"Subject: Hello\r\n\r\nfirst\r\n")
        with open(os.path.join(work, "two.mbox"), "wb") as f:
            f.write(b"From x\nSubject: Hello\n\nfirst\nFrom x\nSubject: Hello\n\nfirst\n"
                    b"From x\nSubject: Hello\n\nsecond\n")
        status, _, stderr = run(["--update", "--skip-duplicates", "--progress", "--manifest", "m.csv",
                                 "-f", "two.mbox", "-d", "case"], work)
        check("--update without case: the files", (status, sorted(os.listdir(case))),
              (0, ["HELLO0001.eml", "Hello0002.eml", "hello.eml"]))
        check("--update without case: the summary", bool(re.search(
            rb"3 messages: 1 written, 1 already there, 1 duplicate left out in ", stderr)), True)
        with open(os.path.join(work, "m.csv"), newline="", encoding="utf-8") as f:
            rows = list(csv.DictReader(f))
        check("--manifest: the statuses", [row["status"] for row in rows],
              ["already there", "duplicate", "written"])
        check("--manifest: the digest", rows[2]["sha256"], hashlib.sha256(
            open(os.path.join(case, "Hello0002.eml"), "rb").read()).hexdigest())


split_cases()
input_cases()
after_stream_cases()
gzip_damage_cases()
store_cases()
takeout_zip_case()
cut_store_cases()
shown_name_cases()
path_cases()
progress_cases()
console_cases()
unicode_cases()
decoded_cases()
long_path_case()
name_cases()
kill_cases()
sharing_cases()
resume_cases()
full_disk_case()
if "--large" in sys.argv:
    large_case()
for failure in failures:
    print("FAILED", failure)
print(f"windows end to end: {len(failures)} failures")
sys.exit(1 if failures else 0)
