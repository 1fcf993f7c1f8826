#!/usr/bin/env python3
"""Mail stores split with -r: each layout, made here, gives exactly the files that splitting
each of its mailboxes alone into its mirrored folder gives, with the warnings named and
nothing written outside the output directory.

    store_test.py MAILCLEAVE"""
import os
import subprocess
import sys
import tempfile

FAILURES = []


def mbox(*subjects):
    """A mailbox of one message for each subject (None: no subject), with a collision when a
    subject comes twice."""
    text = ""
    for index, subject in enumerate(subjects):
        text += f"From x@y Sat Dec 20 12:00:0{index % 10} 2026\n"
        if subject is not None:
            text += f"Subject: {subject}\n"
        text += f"\nbody {index}\n>From quoted\n\n"
    return text.encode()


def write(root, files):
    """files: relative path -> bytes (a file), None (a directory) or ("link", target)."""
    for relative, content in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if content is None:
            os.makedirs(path, exist_ok=True)
        elif isinstance(content, tuple):
            os.symlink(content[1], path)
        else:
            with open(path, "wb") as f:
                f.write(content)


def tree(root):
    """Every directory and file below root, with the files' contents."""
    found = {}
    for directory, subdirectories, files in os.walk(root):
        for name in subdirectories:
            found[os.path.relpath(os.path.join(directory, name), root) + "/"] = None
        for name in files:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


def run(program, *arguments):
    return subprocess.run([program, *arguments], capture_output=True, text=True)


def reference(program, work, pairs, options, runs):
    """The files of each mailbox split alone, runs times, into its folder below a fresh
    directory."""
    ref = os.path.join(work, "reference")
    os.makedirs(ref)
    for _ in range(runs):
        for mailbox, folder in pairs:
            target = os.path.join(ref, folder)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            result = run(program, *options, "-f", os.path.join(work, "store", mailbox), "-d", target)
            if result.returncode != 0:
                sys.exit(f"splitting {mailbox} alone failed: {result.stderr}")
    return tree(ref)


def check(name, program, files, pairs, warnings=(), input_path="", options=(), runs=1):
    """Splits the store made of files with -r, runs times into one directory, and compares
    with its mailboxes split alone into their folders (pairs: mailbox, folder) as often;
    warnings are the lines that name the skipped paths."""
    with tempfile.TemporaryDirectory() as work:
        store = os.path.join(work, "store")
        write(store, files)
        before = tree(store)
        out_parent = os.path.join(work, "parent")
        os.makedirs(out_parent)
        out = os.path.join(out_parent, "out")
        expected_err = "".join(w.replace("STORE", store) + "\n" for w in warnings)
        if warnings:
            count = len(warnings)
            expected_err += (f"{count} file{'s' if count > 1 else ''} skipped, "
                             "as the warnings above say\n")
        for _ in range(runs):
            result = run(program, *options, "-r", "-f", os.path.join(store, input_path), "-d", out)
            if result.returncode != 0 or result.stderr != expected_err:
                FAILURES.append(f"{name}: status {result.returncode}, error {result.stderr!r}, "
                                f"expected {expected_err!r}")
                return
        expected = reference(program, work, pairs, options, runs)
        got = tree(out)
        if got != expected:
            FAILURES.append(f"{name}: the files differ\n  got      {sorted(got)}\n"
                            f"  expected {sorted(expected)}")
        if os.listdir(out_parent) != ["out"]:
            FAILURES.append(f"{name}: written outside the output directory: {os.listdir(out_parent)}")
        if tree(store) != before:
            FAILURES.append(f"{name}: the store changed")


THUNDERBIRD = {
    "Inbox": mbox("Hello", "Hello", None, "Re: Hello"),
    "Inbox.msf": b"// <!-- <mdb:mork:z v=\"1.4\"/> -->\n",
    "Inbox.sbd/Work": mbox("Plans", None),
    "Inbox.sbd/Work.msf": b"index\n",
    "Inbox.sbd/Work.sbd/Deep": mbox("Deep one", "Deep two"),
    "Inbox.sbd/Work.sbd/Deep.msf": b"index\n",
    "Trash": b"",
    "Trash.msf": b"index\n",
    "Maildir/cur/1.eml": b"Subject: maildir\n\n",
    "Maildir/new": None,
    "Maildir/tmp": None,
    ".hidden": b"not mail\n",
    "popstate.dat": b"# POP3 State File\n",
    "filterlog.html": b"<html></html>\n",
    "folderTree.json": b"{}\n",
    "msgFilterRules.dat": b"version=\"9\"\n",
}
THUNDERBIRD_PAIRS = [("Inbox", "Inbox"), ("Inbox.sbd/Work", "Inbox/Work"),
                     ("Inbox.sbd/Work.sbd/Deep", "Inbox/Work/Deep"), ("Trash", "Trash")]

APPLE = {
    "Work.mbox/mbox": mbox("Budget", "Budget"),
    "Work.mbox/Info.plist": b"<?xml version=\"1.0\"?>\n<plist></plist>\n",
    "Work.mbox/table_of_contents": b"\x00\x01binary",
    "Work.mbox/Clients.mbox/mbox": mbox("Client A"),
    "Work.mbox/Clients.mbox/Info.plist": b"<plist></plist>\n",
    "Work.mbox/Clients.mbox/Old.mbox/mbox": mbox("Ancient"),
    "Private.mbox/mbox": mbox("Hi"),
    "Private.mbox/table_of_contents": b"",
}


def main(program):
    check("Thunderbird profile", program, THUNDERBIRD, THUNDERBIRD_PAIRS,
          ["maildir folder, not a mailbox, skipped: STORE/Maildir"])
    check("Thunderbird profile, split twice", program, THUNDERBIRD, THUNDERBIRD_PAIRS,
          ["maildir folder, not a mailbox, skipped: STORE/Maildir"], runs=2)
    check("Thunderbird profile, deleted messages left out", program,
          {"Inbox": mbox("a", "b").replace(b"Subject: a\n", b"Subject: a\nX-Mozilla-Status: 0009\n")},
          [("Inbox", "Inbox")], options=["--skip-deleted"])
    check("Apple Mail export", program, APPLE,
          [("Work.mbox/mbox", "Work"), ("Work.mbox/Clients.mbox/mbox", "Work/Clients"),
           ("Work.mbox/Clients.mbox/Old.mbox/mbox", "Work/Clients/Old"),
           ("Private.mbox/mbox", "Private")])
    check("one Apple Mail bundle goes into the output directory itself", program, APPLE,
          [("Work.mbox/mbox", "."), ("Work.mbox/Clients.mbox/mbox", "Clients"),
           ("Work.mbox/Clients.mbox/Old.mbox/mbox", "Clients/Old")], input_path="Work.mbox")
    check("plain tree", program,
          {"lists/a.mbox": mbox("one", "two"), "lists/b.mbx": mbox("three"),
           "lists/deeper/c": mbox("four"), "lists/notes.txt": b"shopping list\n",
           "top.MBOX": mbox("five"), "empty": None},
          [("lists/a.mbox", "lists/a"), ("lists/b.mbx", "lists/b"),
           ("lists/deeper/c", "lists/deeper/c"), ("top.MBOX", "top")],
          ["not a mailbox, skipped: STORE/lists/notes.txt"])
    check("two mailboxes of one name, and a folder named like a message file", program,
          {"x.mbox": mbox("x"), "x.mbx": mbox("y"), "x/inner": mbox("z"), "x.sbd/inner": mbox("v"),
           "y.eml": mbox("w")},
          [("x/inner", "x/inner"), ("x.sbd/inner", "x/inner0001"), ("x.mbox", "x"), ("x.mbx", "x0001"),
           ("y.eml", "y.eml0001")])
    check("links are never followed", program,
          {"real": mbox("real"), "link": ("link", "real"), "outside": ("link", "/etc"),
           "sub/back": ("link", "..")},
          [("real", "real")],
          ["link not followed, skipped: STORE/link", "link not followed, skipped: STORE/outside",
           "link not followed, skipped: STORE/sub/back"])

    # Without -r a directory is refused with a hint, before anything is made.
    with tempfile.TemporaryDirectory() as work:
        write(os.path.join(work, "store"), THUNDERBIRD)
        result = run(program, "-f", os.path.join(work, "store"), "-d", os.path.join(work, "out"))
        expected = (f"This is a directory and not a file: {os.path.join(work, 'store')}. "
                    "Add -r to split every mailbox in it.\n")
        if result.returncode != 1 or result.stderr != expected or os.path.exists(
                os.path.join(work, "out")):
            FAILURES.append(f"a directory without -r: {result.returncode} {result.stderr!r}")

    for failure in FAILURES:
        print(failure)
    if FAILURES:
        sys.exit(1)
    print("stores: every layout gives the files of its mailboxes split alone")


if __name__ == "__main__":
    main(sys.argv[1])
