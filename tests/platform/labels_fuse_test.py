#!/usr/bin/env python3
"""--labels on FAT32 through FUSE, as desktops mount USB sticks: no hard links there, so every
folder of a message gets a copy, with one warning for the run, and the folders hold what the
model of tests/support/takeout.py says. Skipped (77) without root, /dev/fuse or the tools, or
where FAT cannot be mounted.

    labels_fuse_test.py MAILCLEAVE"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import takeout  # noqa: E402
from file_tree import tree  # noqa: E402

PROGRAM = os.path.realpath(sys.argv[1])

if os.geteuid() != 0 or not os.path.exists("/dev/fuse"):
    print("needs root and /dev/fuse")
    sys.exit(77)
for tool in ("fusefat", "mkfs.vfat", "fusermount"):
    if shutil.which(tool) is None:
        print(f"needs {tool}")
        sys.exit(77)

# Labels and subjects that FAT can hold, none of them alike but for case.
MESSAGES = [("Inbox,Work,Opened", "Hello"), ("Work/Clients,Sent", "Hello"),
            ("Category Updates", "Report"), (None, "Report"), ("Inbox,Work/Clients,Trash", "Hello"),
            ("Work", None)]


def mailbox():
    text = b""
    for labels, subject in MESSAGES:
        text += takeout.SEPARATOR
        if labels is not None:
            text += b"X-Gmail-Labels: " + labels.encode() + b"\r\n"
        if subject is not None:
            text += b"Subject: " + subject.encode() + b"\r\n"
        text += b"\r\nbody of " + (labels or "none").encode() + b"\r\n"
    return text


with tempfile.TemporaryDirectory() as work:
    source = os.path.join(work, "in.mbox")
    with open(source, "wb") as f:
        f.write(mailbox())
    image, mounted = os.path.join(work, "fat.img"), os.path.join(work, "fat")
    subprocess.run(["truncate", "-s", "64M", image], check=True)
    subprocess.run(["mkfs.vfat", "-F", "32", image], check=True, capture_output=True)
    os.mkdir(mounted)
    if subprocess.run(["fusefat", "-o", "rw+", image, mounted], capture_output=True).returncode \
            or not os.path.ismount(mounted):
        print("fusefat could not mount FAT32")
        sys.exit(77)
    try:
        out = os.path.join(mounted, "out")
        result = subprocess.run([PROGRAM, "--labels", "-f", source, "-d", out],
                                capture_output=True)
        got = tree(out, directories=False)
        links = {path: os.stat(os.path.join(out, path)).st_nlink for path in got}
    finally:
        subprocess.run(["fusermount", "-u", mounted])
    expected, _ = takeout.model([(source, ())], True)
    warning = (out + ": no hard links here: a message with several labels was copied into each "
               "of its folders\n").encode()
    failures = []
    if result.returncode != 0 or result.stderr != warning:
        failures.append(f"status {result.returncode}, {result.stderr!r}")
    if got != expected:
        failures.append(f"got {sorted(got)}, expected {sorted(expected)}")
    if any(count != 1 for count in links.values()):
        failures.append(f"links where FAT has none: {links}")
    for failure in failures:
        print(failure)
    print("FAT32: a copy in every folder, one warning" if not failures else "")
    sys.exit(1 if failures else 0)
