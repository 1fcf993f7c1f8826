#!/usr/bin/env python3
"""Mail stores split with -r: each layout, made here, gives exactly the files that splitting
each of its mailboxes alone into its mirrored folder gives, with the warnings named and
nothing written outside the output directory.

    store_test.py MAILCLEAVE"""
import gzip
import io
import itertools
import os
import stat
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from file_tree import tree  # noqa: E402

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


def pack(path, kind, files):
    """Writes files (as write() takes them) into a zip or a gzipped tar at path, in order."""
    if kind == "zip":
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
            for name, content in files.items():
                if content is None:
                    archive.writestr(name + "/", b"")
                elif isinstance(content, tuple):
                    info = zipfile.ZipInfo(name)
                    info.external_attr = (stat.S_IFLNK | 0o777) << 16
                    archive.writestr(info, content[1])
                else:
                    archive.writestr(name, content)
        return
    with tarfile.open(path, "w:gz") as archive:
        for name, content in files.items():
            info = tarfile.TarInfo(name)
            if content is None:
                info.type = tarfile.DIRTYPE
            elif isinstance(content, tuple):
                info.type = {"link": tarfile.SYMTYPE, "hard": tarfile.LNKTYPE,
                             "device": tarfile.CHRTYPE}[content[0]]
                info.linkname = content[1]
            else:
                info.size = len(content)
            archive.addfile(info, io.BytesIO(content) if isinstance(content, bytes) else None)


def others_can_run(program):
    """Whether a user other than root reaches the program: a build below a private temporary
    directory is out of their reach."""
    path = os.path.abspath(program)
    while path != os.path.dirname(path):
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        path = os.path.dirname(path)
    return True


def may_become_nobody():
    """Whether the tests run as root and may become nobody: a user namespace may map no user
    but root."""
    if os.geteuid() != 0:
        return False
    child = os.fork()
    if child == 0:
        try:
            os.setgroups([])
            os.setgid(65534)
            os.setuid(65534)
            os._exit(0)
        except OSError:
            os._exit(1)
    return os.waitpid(child, 0)[1] == 0


def run(program, *arguments, env=None):
    return subprocess.run([program, *arguments], capture_output=True, text=True, env=env)


def without_locale(**settings):
    """The environment with no locale variable but settings."""
    env = {k: v for k, v in os.environ.items() if k not in ("LANG", "LANGUAGE") and not k.startswith("LC_")}
    env.update(settings)
    return env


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


def check(name, program, files, pairs, warnings=(), input_path="", options=(), runs=1,
          archive=None, env=None):
    """Splits the store made of files with -r (or a zip or tgz of it, archive), runs times into
    one directory, and compares with its mailboxes split alone into their folders (pairs:
    mailbox, folder) as often; warnings are the lines that name the skipped paths."""
    with tempfile.TemporaryDirectory() as work:
        store = os.path.join(work, "store")
        write(store, files)
        before = tree(store)
        if archive:
            name = f"{name}, as a {archive}"
            input_path = os.path.join(work, "store." + archive)
            pack(input_path, archive, files)
            store = input_path
        out_parent = os.path.join(work, "parent")
        os.makedirs(out_parent)
        out = os.path.join(out_parent, "out")
        expected_err = "".join(w.replace("STORE", store) + "\n" for w in warnings)
        if warnings:
            count = len(warnings)
            expected_err += (f"{count} file{'s' if count > 1 else ''} skipped, "
                             "as the warnings above say\n")
        for _ in range(runs):
            result = run(program, *options, "-r", "-f", os.path.join(store, input_path), "-d", out,
                         env=env)
            if result.returncode != 0 or result.stderr != expected_err:
                FAILURES.append(f"{name}: status {result.returncode}, error {result.stderr!r}, "
                                f"expected {expected_err!r}")
                return
        expected = reference(program, work, pairs, options, runs)
        if archive:
            store = os.path.join(work, "store")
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


def bad_archives(program):
    """Entries that would write outside the output directory are refused, each with a warning;
    a duplicate gets a folder of its own; a damaged archive ends the run with every mailbox
    before it complete."""
    with tempfile.TemporaryDirectory() as work:
        files = {"../evil.mbox": mbox("evil"), "/abs.mbox": mbox("abs"), "a/../../up": mbox("up"),
                 "Inbox": mbox("first"), "link": ("link", "/tmp"), "link/inside": mbox("in"),
                 "hard": ("hard", "Inbox"), "null": ("device", ""), "Inbox.sbd/Work": mbox("w"),
                 "C:/drive.mbox": mbox("drive")}
        tgz = os.path.join(work, "bad.tgz")
        pack(tgz, "tgz", files)
        # A second entry of one name, after the others.
        duplicate = os.path.join(work, "dup.tar")
        with tarfile.open(duplicate, "w") as archive:
            for content in (mbox("first"), mbox("second")):
                info = tarfile.TarInfo("Inbox")
                info.size = len(content)
                archive.addfile(info, io.BytesIO(content))
        parent = os.path.join(work, "parent")
        os.makedirs(parent)
        out = os.path.join(parent, "out")
        result = run(program, "-r", "-f", tgz, "-d", out)
        expected_err = "".join(f"{why}, skipped: {tgz}/{name}\n" for why, name in [
            ("name with \"..\" in the archive", "../evil.mbox"),
            ("absolute name in the archive", "/abs.mbox"),
            ("name with \"..\" in the archive", "a/../../up"),
            ("link in the archive", "link"), ("below a link in the archive", "link/inside"),
            ("link in the archive", "hard"), ("not a file", "null"),
            ("absolute name in the archive", "C:/drive.mbox")])
        expected_err += "8 files skipped, as the warnings above say\n"
        if result.returncode != 0 or result.stderr != expected_err:
            FAILURES.append(f"bad entries: {result.returncode} {result.stderr!r}")
        got = sorted(tree(out))
        if got != ["Inbox/", "Inbox/Work/", "Inbox/Work/w.eml", "Inbox/first.eml"]:
            FAILURES.append(f"bad entries: {got}")
        if os.listdir(parent) != ["out"] or sorted(os.listdir(work)) != ["bad.tgz", "dup.tar", "parent"]:
            FAILURES.append("bad entries: written outside the output directory")
        result = run(program, "-r", "-f", duplicate, "-d", os.path.join(parent, "dup"))
        if result.returncode != 0 or sorted(tree(os.path.join(parent, "dup"))) != [
                "Inbox/", "Inbox/first.eml", "Inbox0001/", "Inbox0001/second.eml"]:
            FAILURES.append(f"duplicate entries: {result.returncode} {result.stderr!r}")

        # Cut in the middle of the second mailbox: the first is complete, the second a prefix.
        whole = os.path.join(work, "whole.zip")
        second = b"".join(mbox(f"m{index:04d}") for index in range(2000))
        with zipfile.ZipFile(whole, "w", zipfile.ZIP_STORED) as archive:
            archive.writestr("a/first.mbox", mbox("one", "two"))
            archive.writestr("b/second.mbox", second)
        cut = os.path.join(work, "cut.zip")
        with open(whole, "rb") as f, open(cut, "wb") as g:
            g.write(f.read()[: os.path.getsize(whole) // 2])
        result = run(program, "-r", "-f", cut, "-d", os.path.join(parent, "cut"))
        got = tree(os.path.join(parent, "cut"))
        messages = sorted(name for name in got if name.startswith("b/second/m"))
        complete = all(got[name] == mbox(name[len("b/second/"):-4])[len("From x@y Sat Dec 20 12:00:00 2026\n"):]
                       for name in messages)
        if (result.returncode != 1 or not complete
                or not result.stderr.startswith(f"Error while reading {cut}/b/second.mbox: ")
                or result.stderr.count("\n") != 1 or "a/first/one.eml" not in got
                or messages != [f"b/second/m{index:04d}.eml" for index in range(len(messages))]):
            FAILURES.append(f"a cut zip: {result.returncode} {result.stderr!r} {sorted(got)[:5]}")


def deep_archive(program):
    """One entry 4,000 folders deep ends the run at once with the limit named, before any
    folder is made: each level would hold its path and a descriptor."""
    with tempfile.TemporaryDirectory() as work:
        deep = os.path.join(work, "deep.tgz")
        pack(deep, "tgz", {"/".join(["folder"] * 4000) + "/m": mbox("deep")})
        out = os.path.join(work, "out")
        result = run(program, "-r", "-f", deep, "-d", out)
        expected_end = f": Could not create directory: folders are made at most 128 deep below {out}\n"
        if (result.returncode != 1 or not result.stderr.startswith(f"Error while splitting {deep}/folder/")
                or not result.stderr.endswith(expected_end) or result.stderr.count("\n") != 1
                or os.listdir(out)):
            FAILURES.append(f"a deep archive: {result.returncode} {result.stderr[-200:]!r}")


def cut_archives(program):
    """An archive cut inside its second mailbox ends the run naming that mailbox, after every
    message of the first and every message of the second that ended before the cut: the
    library's blocks up to the damage all reach the mailbox."""
    first = mbox(*(f"f{index:03d}" for index in range(30)))
    messages = [mbox(f"m{index:04d}") for index in range(3000)]
    second = b"".join(messages)
    ends = list(itertools.accumulate(len(message) for message in messages))

    def zip_start(data, name):
        """Where the data of the zip entry name begins, from its local header."""
        at = data.index(b"PK\x03\x04")
        while True:
            name_length, extra_length = struct.unpack("<HH", data[at + 26:at + 30])
            if data[at + 30:at + 30 + name_length] == name.encode():
                return at + 30 + name_length + extra_length
            at = data.index(b"PK\x03\x04", at + 4)

    def made(kind, path):
        """Writes the archive and gives a function from its cut bytes to the bytes of the
        second mailbox that can be read from them."""
        if kind.startswith("zip"):
            method = zipfile.ZIP_DEFLATED if kind == "zip, deflated" else zipfile.ZIP_STORED
            with zipfile.ZipFile(path, "w", method) as archive:
                archive.writestr("a/first.mbox", first)
                archive.writestr("b/second.mbox", second)
            with open(path, "rb") as f:
                start = zip_start(f.read(), "b/second.mbox")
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
            whole = os.path.join(work, "whole")
            readable = made(kind, whole)
            cut = os.path.join(work, "cut")
            with open(whole, "rb") as f:
                data = f.read()
            data = data[: len(data) * 3 // 4]
            with open(cut, "wb") as f:
                f.write(data)
            available = readable(data)
            out = os.path.join(work, "out")
            result = run(program, "-r", "-f", cut, "-d", out)
            got = tree(out)
            firsts = sorted(name for name in got if name.startswith("a/first/f"))
            seconds = sorted(name for name in got if name.startswith("b/second/m"))
            # The last message that ended at the cut may wait for a next "From " line.
            before = sum(1 for end in ends if end <= available)
            expected = [f"b/second/m{index:04d}.eml" for index in range(len(seconds))]
            whole_files = all(got[name] == messages[index].split(b"\n", 1)[1]
                              for index, name in enumerate(seconds))
            if (result.returncode != 1 or len(firsts) != 30 or seconds != expected
                    or not whole_files or len(seconds) < before - 1
                    or not result.stderr.startswith(f"Error while reading {cut}/b/second.mbox: ")
                    or result.stderr.count("\n") != 1):
                FAILURES.append(f"a cut {kind}: status {result.returncode}, {result.stderr!r}, "
                                f"{len(firsts)} of the first, {len(seconds)} of the second, "
                                f"{before} of them whole before the cut")


def damaged_zip(program):
    """A zip whose data descriptor gives the wrong size ends the run with one line naming the
    mailbox: the library's reason for it ends in a line feed of its own."""
    class Unseekable(io.RawIOBase):
        def __init__(self):
            super().__init__()
            self.data = bytearray()

        def writable(self):
            return True

        def write(self, data):
            self.data += data
            return len(data)

    with tempfile.TemporaryDirectory() as work:
        stream = Unseekable()
        # Written to a stream that cannot seek, the sizes follow the data in a descriptor.
        with zipfile.ZipFile(stream, "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr("a.mbox", mbox("one"))
        data = stream.data
        descriptor = data.index(b"PK\x07\x08")
        size = struct.unpack("<I", data[descriptor + 12:descriptor + 16])[0]
        data[descriptor + 12:descriptor + 16] = struct.pack("<I", size + 1)
        path = os.path.join(work, "sizes.zip")
        with open(path, "wb") as f:
            f.write(data)
        result = run(program, "-r", "-f", path, "-d", os.path.join(work, "out"))
        if (result.returncode != 1 or result.stderr.count("\n") != 1
                or not result.stderr.startswith(f"Error while reading {path}/a.mbox: ")):
            FAILURES.append(f"a zip of wrong sizes: status {result.returncode}, {result.stderr!r}")


def unreadable_name(program):
    """A zip entry marked as UTF-8 whose name is not is named by its number, and the run ends
    with status 1 after the other entries: its mail may be lost."""
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "names.zip")
        with zipfile.ZipFile(path, "w") as archive:
            for name in ("a.mbox", "Spaß.mbox", "c.mbox"):
                archive.writestr(name, mbox(name))
        with open(path, "rb") as f:
            data = f.read().replace("Spaß".encode(), b"Spa\xc3\x28")
        with open(path, "wb") as f:
            f.write(data)
        out = os.path.join(work, "out")
        result = run(program, "-r", "-f", path, "-d", out, env=without_locale(LC_ALL="C"))
        expected = (f"name that cannot be read in the archive, skipped: {path}, entry 2\n"
                    "1 file skipped, as the warnings above say; 1 of them may hold mail\n")
        if (result.returncode != 1 or result.stderr != expected
                or sorted(tree(out)) != ["a/", "a/a_mbox.eml", "c/", "c/c_mbox.eml"]):
            FAILURES.append(f"an unreadable name: status {result.returncode}, {result.stderr!r}, "
                            f"{sorted(tree(out))}")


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
    # A Thunderbird folder's file named with -r takes its subfolders beside it, the file's own
    # messages into the output directory itself.
    check("a folder's file and its subfolders", program,
          {"Archives": b"", "Archives.msf": b"index\n", "Archives.sbd/2023": mbox("old"),
           "Archives.sbd/2024": mbox("new", "new"), "Archives.sbd/2024.sbd/Q1": mbox("q"),
           "Inbox": mbox("not below Archives")},
          [("Archives", "."), ("Archives.sbd/2023", "2023"), ("Archives.sbd/2024", "2024"),
           ("Archives.sbd/2024.sbd/Q1", "2024/Q1")], input_path="Archives")
    # A compressed file is a mailbox when what it holds is one: a compressed tar is not.
    tar = io.BytesIO()
    with tarfile.open(fileobj=tar, mode="w") as archive:
        info = tarfile.TarInfo("inner.mbox")
        info.size = len(mbox("in a tar"))
        archive.addfile(info, io.BytesIO(mbox("in a tar")))
    plain = {"lists/a.mbox": mbox("one", "two"), "lists/b.mbx": mbox("three"),
             "lists/d.mbox.gz": gzip.compress(mbox("six", "six")), "lists/deeper/c": mbox("four"),
             "lists/notes.txt": b"shopping list\n", "lists/old.tgz": gzip.compress(tar.getvalue()),
             "top.MBOX": mbox("five"), "empty": None}
    plain_pairs = [("lists/a.mbox", "lists/a"), ("lists/b.mbx", "lists/b"),
                   ("lists/d.mbox.gz", "lists/d"), ("lists/deeper/c", "lists/deeper/c"),
                   ("top.MBOX", "top")]
    check("plain tree", program, plain, plain_pairs,
          ["not a mailbox, skipped: STORE/lists/notes.txt",
           "not a mailbox, skipped: STORE/lists/old.tgz"])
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

    for kind in ("zip", "tgz"):
        check("Thunderbird profile", program, THUNDERBIRD, THUNDERBIRD_PAIRS,
              ["maildir folder, not a mailbox, skipped: STORE/Maildir"], archive=kind)
        check("Apple Mail export", program, APPLE,
              [("Work.mbox/mbox", "Work"), ("Work.mbox/Clients.mbox/mbox", "Work/Clients"),
               ("Work.mbox/Clients.mbox/Old.mbox/mbox", "Work/Clients/Old"),
               ("Private.mbox/mbox", "Private")], archive=kind)
        check("plain tree", program, {k: v for k, v in plain.items() if k != "empty"}, plain_pairs,
              ["not a mailbox, skipped: STORE/lists/notes.txt",
               "not a mailbox, skipped: STORE/lists/old.tgz"], archive=kind)
        check("Takeout", program,
              {"Takeout/Mail/All mail Including Spam and Trash.mbox": mbox("a", "b", "a", None),
               "Takeout/archive_browser.html": b"<html></html>\n"},
              [("Takeout/Mail/All mail Including Spam and Trash.mbox",
                "Takeout/Mail/All mail Including Spam and Trash")], archive=kind)
        check("two mailboxes of one name", program,
              {"x.mbox": mbox("x"), "x.mbx": mbox("y"), "x/inner": mbox("z"),
               "x.sbd/inner": mbox("v"), "y.eml": mbox("w")},
              [("x/inner", "x/inner"), ("x.sbd/inner", "x/inner0001"), ("x.mbox", "x"),
               ("x.mbx", "x0001"), ("y.eml", "y.eml0001")], archive=kind)
    # Names marked as UTF-8 (Python's zipfile marks every name that is not ASCII) are read
    # whatever the locale; a colon after the first letter makes no drive on Linux.
    names = {"Takeout/Mail/Alle Nachrichten einschließlich Spam und Papierkorb.mbox":
             mbox("Grüße", "Grüße"), "Q:Inbox": mbox("q"), "1:1 chats.mbox": mbox("chat")}
    names_pairs = [("Takeout/Mail/Alle Nachrichten einschließlich Spam und Papierkorb.mbox",
                    "Takeout/Mail/Alle Nachrichten einschließlich Spam und Papierkorb"),
                   ("Q:Inbox", "Q:Inbox"), ("1:1 chats.mbox", "1:1 chats")]
    for kind in ("zip", "tgz"):
        for locale, env in (("LC_ALL=C", without_locale(LC_ALL="C")), ("no locale", without_locale())):
            check(f"names in UTF-8 and with a colon, {locale}", program, names, names_pairs,
                  archive=kind, env=env)
    bad_archives(program)
    deep_archive(program)
    unreadable_name(program)
    cut_archives(program)
    damaged_zip(program)

    # A mailbox that cannot be read ends the run with its name and the reason, after the
    # mailboxes before it; the ones after it are not begun.
    if may_become_nobody() and others_can_run(program):
        with tempfile.TemporaryDirectory() as work:
            os.chmod(work, 0o755)
            write(os.path.join(work, "store"), {"a": mbox("one"), "b": mbox("two"), "c": mbox("three")})
            os.chmod(os.path.join(work, "store", "b"), 0)
            out = os.path.join(work, "out")
            os.mkdir(out)
            os.chown(out, 65534, 65534)
            result = subprocess.run([program, "-r", "-f", os.path.join(work, "store"), "-d", out],
                                    capture_output=True, text=True,
                                    preexec_fn=lambda: (os.setgroups([]), os.setgid(65534), os.setuid(65534)))
            expected = f"Could not open file {os.path.join(work, 'store', 'b')}: Permission denied\n"
            if result.returncode != 1 or result.stderr != expected or sorted(tree(out)) != ["a/", "a/one.eml"]:
                FAILURES.append(f"an unreadable mailbox: {result.returncode} {result.stderr!r} {sorted(tree(out))}")
    else:
        print("an unreadable mailbox: skipped, needs root that may become nobody and reach the program")

    # The output directory inside the store is passed over: its fresh files are no mailboxes
    # of the store, and a second run splits the store alone again.
    with tempfile.TemporaryDirectory() as work:
        store = os.path.join(work, "store")
        write(store, {"a": mbox("one", "two"), "b.sbd/c": mbox("three")})
        out = os.path.join(store, "out")
        for _ in range(2):
            result = run(program, "-r", "-f", store, "-d", out)
            if result.returncode != 0 or result.stderr:
                FAILURES.append(f"output inside the store: {result.returncode} {result.stderr!r}")
        expected = reference(program, work, [("a", "a"), ("b.sbd/c", "b/c")], (), 2)
        if tree(out) != expected:
            FAILURES.append(f"output inside the store: {sorted(tree(out))}")

    # Without -r a bundle is its mailbox alone, into the output directory itself; the bundles
    # nested in it are left out with one line that counts them, and status 1.
    for bundle, left in [("Work.mbox", "2 mailboxes"), ("Work.mbox/Clients.mbox", "1 mailbox"),
                         ("Private.mbox", None)]:
        with tempfile.TemporaryDirectory() as work:
            write(os.path.join(work, "store"), APPLE)
            path = os.path.join(work, "store", bundle)
            result = run(program, "-f", path, "-d", os.path.join(work, "out"))
            expected = reference(program, work, [(bundle + "/mbox", ".")], (), 1)
            status, err = 0, ""
            if left:
                status = 1
                err = (f"Left out {left} nested in {path}. "
                       f"Add -r to split {'them' if left[0] != '1' else 'it'} too.\n")
            if (result.returncode != status or result.stderr != err
                    or tree(os.path.join(work, "out")) != expected):
                FAILURES.append(f"{bundle} without -r: {result.returncode} {result.stderr!r} "
                                f"{sorted(tree(os.path.join(work, 'out')))}")

    # Without -r a directory is refused as it always was, before anything is made.
    with tempfile.TemporaryDirectory() as work:
        write(os.path.join(work, "store"), THUNDERBIRD)
        result = run(program, "-f", os.path.join(work, "store"), "-d", os.path.join(work, "out"))
        expected = f"This is a directory and not a file: {os.path.join(work, 'store')}\n"
        if result.returncode != 1 or result.stderr != expected or os.path.exists(
                os.path.join(work, "out")):
            FAILURES.append(f"a directory without -r: {result.returncode} {result.stderr!r}")

    # Without -r an archive is refused, with a hint, and nothing is written.
    with tempfile.TemporaryDirectory() as work:
        archive = os.path.join(work, "store.zip")
        pack(archive, "zip", THUNDERBIRD)
        result = run(program, "-f", archive, "-d", os.path.join(work, "out"))
        expected = (f"This is an archive of mailboxes and not a mailbox: {archive}. "
                    "Add -r to split every mailbox in it.\n")
        if result.returncode != 1 or result.stderr != expected or os.listdir(
                os.path.join(work, "out")):
            FAILURES.append(f"an archive without -r: {result.returncode} {result.stderr!r}")

    for failure in FAILURES:
        print(failure)
    if FAILURES:
        sys.exit(1)
    print("stores: every layout gives the files of its mailboxes split alone")


if __name__ == "__main__":
    main(sys.argv[1])
