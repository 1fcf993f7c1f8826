#!/usr/bin/env python3
"""Takeout-like zips and tgzs made here, split with -r and the label options: every folder
holds exactly the files that the model of tests/support/takeout.py (Python's mailbox module
and a label parser) puts there, names and bytes.

    takeout_test.py MAILCLEAVE"""
import email.utils
import os
import re
import resource
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import takeout  # noqa: E402
from file_tree import tree  # noqa: E402

PROGRAM = sys.argv[1]
FAILURES = []


def compare(case, got, expected):
    if got == expected:
        return
    missing = sorted(set(expected) - set(got))
    extra = sorted(set(got) - set(expected))
    differing = sorted(name for name in set(got) & set(expected) if got[name] != expected[name])
    FAILURES.append(f"{case}: missing {missing[:5]}, not expected {extra[:5]}, "
                    f"other bytes {differing[:5]} ({len(missing)}, {len(extra)}, {len(differing)})")


def run(arguments, writers, **more):
    environment = dict(os.environ, MAILCLEAVE_WRITERS=str(writers), **more)
    return subprocess.run([PROGRAM] + arguments, capture_output=True, env=environment)


def one_file_each(case, out, groups):
    """Every message is one file: its paths share one inode, and no other message has it."""
    inodes = [{os.stat(os.path.join(out, path)).st_ino for path in group} for group in groups]
    shared = [group for group, found in zip(groups, inodes) if len(found) != 1]
    every = [inode for found in inodes for inode in found]
    if shared or len(set(every)) != len(every):
        FAILURES.append(f"{case}: not one file each: {shared[:3]}, "
                        f"{len(every) - len(set(every))} inodes of two messages")


def check(case, work, files, options, writers, with_labels, skip=()):
    for kind in ("zip", "tgz"):
        name = f"{case}, {kind}, writers {writers}"
        archive = os.path.join(work, f"takeout.{kind}")
        takeout.write_archive(archive, files)
        out = tempfile.mkdtemp(dir=work, prefix=f"out-{kind}-")
        os.rmdir(out)
        result = run(["-r"] + options + ["-f", archive, "-d", out], writers)
        if result.returncode != 0 or result.stderr:
            FAILURES.append(f"{name}: status {result.returncode}, {result.stderr!r}")
            continue
        expected, groups = takeout.model(
            takeout.mailboxes_of(os.path.join(work, "model"), files), with_labels, skip)
        compare(name, tree(out, directories=False), expected)
        if not FAILURES:
            one_file_each(name, out, groups)


def skip_labels():
    for parts in (1, 2):
        files = takeout.export_files(parts=parts)
        for writers in (0, 3):
            with tempfile.TemporaryDirectory() as work:
                check(f"--skip-labels, {parts} parts", work, files,
                      ["--skip-labels", "Spam,Trash,Chat,\"Clients, old\""], writers, False,
                      ["Spam", "Trash", "Chat", "Clients, old"])


def labels():
    for parts in (1, 2):
        files = takeout.export_files(parts=parts)
        for writers in (0, 3):
            with tempfile.TemporaryDirectory() as work:
                check(f"--labels, {parts} parts", work, files, ["--labels"], writers, True)
                check(f"--labels --skip-labels, {parts} parts", work, files,
                      ["--labels", "--skip-labels", "Spam,Trash"], writers, True,
                      ["Spam", "Trash"])


def with_the_name_options():
    """With the options of readable names the folders hold the same messages, and each message
    is still one file, carrying its date."""
    files = takeout.export_files(parts=2)
    options = ["--labels", "--decode-subjects", "--date-prefix", "--message-times"]
    for writers in (0, 3):
        with tempfile.TemporaryDirectory() as work:
            archive = os.path.join(work, "takeout.zip")
            takeout.write_archive(archive, files)
            out = os.path.join(work, "out")
            result = run(["-r"] + options + ["-f", archive, "-d", out], writers, TZ="UTC")
            if result.returncode != 0 or result.stderr:
                FAILURES.append(f"name options: status {result.returncode}, {result.stderr!r}")
                continue
            expected, _ = takeout.model(
                takeout.mailboxes_of(os.path.join(work, "model"), files), True)

            def by_folder(found):
                folders = {}
                for path, content in found.items():
                    folders.setdefault(os.path.dirname(path), []).append(content)
                return {folder: sorted(contents) for folder, contents in folders.items()}

            got = tree(out, directories=False)
            if by_folder(got) != by_folder(expected):
                FAILURES.append(f"name options, writers {writers}: other messages in the folders")
            inodes = {}
            for path, content in got.items():
                status = os.stat(os.path.join(out, path))
                inodes.setdefault(content, set()).add(status.st_ino)
                date = re.search(rb"\nDate: (.*)\r\n", content)
                if date is None:
                    continue
                moment = email.utils.parsedate_to_datetime(date.group(1).decode())
                if not os.path.basename(path).startswith(moment.strftime("%Y-%m-%d_%H%M_")) or \
                        int(status.st_mtime) != int(moment.timestamp()):
                    FAILURES.append(f"name options: {path} does not carry its date")
            if any(len(found) != 1 for found in inodes.values()):
                FAILURES.append(f"name options, writers {writers}: a message in two files")


def archives_one_after_another():
    """Two exports split into one directory make one tree, as one run of both would."""
    first, second = takeout.export_files(seed=1), takeout.export_files(seed=2)
    for writers in (0, 3):
        with tempfile.TemporaryDirectory() as work:
            out = os.path.join(work, "out")
            for index, files in enumerate((first, second)):
                archive = os.path.join(work, f"takeout-{index}.zip")
                takeout.write_archive(archive, files)
                result = run(["-r", "--labels", "-f", archive, "-d", out], writers)
                if result.returncode != 0 or result.stderr:
                    FAILURES.append(f"one after another: {result.returncode}, {result.stderr!r}")
            disk, expected = {}, {}
            for index, files in enumerate((first, second)):
                mailboxes = takeout.mailboxes_of(os.path.join(work, f"model-{index}"), files)
                expected.update(takeout.model(mailboxes, True, disk=disk)[0])
            compare(f"one after another, writers {writers}", tree(out, directories=False),
                    expected)


def more_folders_than_the_soft_limit_of_files():
    """Every label folder stays open for the run: a soft limit of open files below their count
    is raised as far as the hard one goes."""
    soft, hard = 64, resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    if hard != resource.RLIM_INFINITY and hard < 400:
        print(f"more folders than the soft limit: skipped, the hard limit is {hard}")
        return
    with tempfile.TemporaryDirectory() as work:
        mailbox = os.path.join(work, "in.mbox")
        with open(mailbox, "wb") as f:
            for index in range(200):
                f.write(takeout.SEPARATOR + f"X-Gmail-Labels: L{index}\r\n\r\n".encode())
        out = os.path.join(work, "out")
        result = subprocess.run(
            [PROGRAM, "--labels", "-f", mailbox, "-d", out], capture_output=True,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard)))
        if result.returncode != 0 or len(os.listdir(out)) != 200:
            FAILURES.append(f"more folders than the soft limit: {result.returncode}, "
                            f"{result.stderr!r}")


skip_labels()
labels()
with_the_name_options()
archives_one_after_another()
more_folders_than_the_soft_limit_of_files()
for failure in FAILURES:
    print(failure)
sys.exit(1 if FAILURES else 0)
