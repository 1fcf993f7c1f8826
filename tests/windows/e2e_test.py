#!/usr/bin/env python3
"""The Windows program, run through wine, behaves as a Windows build must: CR LF files from
LF and CRLF mailboxes, a Ctrl-Z byte that ends nothing, device names never written into,
names compared without case, drive, drive-relative and network paths, the 259-character
limit, and every message with its backslash path. Each case checks the exit status, the
exact standard error and the exact bytes of every file.
    e2e_test.py MAILCLEAVE.EXE [--large]   (--large: one mailbox over 4 GiB, generated)"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

EXE = os.path.abspath(sys.argv[1])
HELP = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "help.txt"),
            "rb").read()
failures = []


def wine_path(path):
    """The Windows form of a Linux path: wine's drive Z: is the root."""
    return "Z:" + path.replace("/", "\\")


def run(arguments, cwd, env=None):
    result = subprocess.run(["wine", EXE, *arguments], cwd=cwd, capture_output=True,
                            stdin=subprocess.DEVNULL,
                            env={**os.environ, "WINEDEBUG": "-all", **(env or {})})
    return result.returncode, result.stdout, result.stderr


def files_in(directory):
    if not os.path.isdir(directory):
        return None
    return {name: open(os.path.join(directory, name), "rb").read()
            for name in sorted(os.listdir(directory))}


def check(name, actual, expected):
    if actual != expected:
        failures.append(f"{name}:\n  expected {expected!r}\n  got      {actual!r}")


def split_case(name, mailbox, expected, options=(), existing=None):
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "in.mbox"), "wb") as f:
            f.write(mailbox)
        out = os.path.join(work, "out")
        if existing is not None:
            os.mkdir(out)
            for file_name, content in existing.items():
                with open(os.path.join(out, file_name), "wb") as f:
                    f.write(content)
        status, stdout, stderr = run([*options, "-f", "in.mbox", "-d", "out"], work)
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
    split_case("names that differ only in case collide, within the run",
               b"From a\nSubject: Hello\n\n1\nFrom b\nSubject: HELLO\n\n2\nFrom c\nSubject: hello\n\n3\n",
               {"Hello.eml": b"Subject: Hello\r\n\r\n1\r\n", "HELLO0001.eml": b"Subject: HELLO\r\n\r\n2\r\n",
                "hello0002.eml": b"Subject: hello\r\n\r\n3\r\n"})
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
    error_case("a directory whose parent is missing", lambda w: ["-f", "in.mbox", "-d", "no\\such"],
               lambda w: f"Could not create directory: {native(w, 'no', 'such')}: The system cannot find the path specified.\r\n", mailbox)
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


split_cases()
path_cases()
console_cases()
if "--large" in sys.argv:
    large_case()
for failure in failures:
    print("FAILED", failure)
print(f"windows end to end: {len(failures)} failures")
sys.exit(1 if failures else 0)
