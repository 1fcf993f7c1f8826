#!/usr/bin/env python3
"""--labels in the Windows program, run through wine: label folders with names in any script,
names Windows cannot hold mapped and device names numbered, and a message with several labels
one file with hard links (or copies, with the one warning, where wine refuses links).
    labels_test.py MAILCLEAVE.EXE"""
import os
import subprocess
import sys
import tempfile

EXE = os.path.abspath(sys.argv[1])
SEPARATOR = b"From 1780000000000000000@xxx Sun Sep 03 02:07:29 +0000 2023\r\n"
MESSAGES = [
    (b"X-Gmail-Labels: Inbox,Reisen/K\xc3\xb6ln,Opened\r\nSubject: Hello\r\n\r\none\r\n",
     ["Inbox/Hello.eml", "Reisen/K\u00f6ln/Hello.eml"]),
    (b"X-Gmail-Labels: =?UTF-8?B?0J/RgNC40LLQtdGC?=,CON,a:b\r\nSubject: Hello\r\n\r\ntwo\r\n",
     ["\u041f\u0440\u0438\u0432\u0435\u0442/Hello.eml", "CON0001/Hello.eml", "a_b/Hello.eml"]),
    (b"X-Gmail-Labels: Work\r\nSubject: nul\r\n\r\nthree\r\n", ["Work/nul0001.eml"]),
    (b"Subject: plain\r\n\r\nfour\r\n", ["plain.eml"]),
]

failures = []
with tempfile.TemporaryDirectory() as work:
    with open(os.path.join(work, "in.mbox"), "wb") as f:
        f.write(b"".join(SEPARATOR + message for message, _ in MESSAGES))
    result = subprocess.run(["wine", EXE, "--labels", "-f", "in.mbox", "-d", "out"], cwd=work,
                            capture_output=True, env={**os.environ, "WINEDEBUG": "-all"})
    out = os.path.join(work, "out")
    got = {}
    for directory, _, files in os.walk(out):
        for name in files:
            path = os.path.join(directory, name)
            got[os.path.relpath(path, out)] = open(path, "rb").read()
    expected = {path: message for message, paths in MESSAGES for path in paths}
    copied = b"no hard links here" in result.stderr
    if result.returncode != 0 or (result.stderr and not copied) or result.stderr.count(b"\n") > 1:
        failures.append(f"status {result.returncode}, {result.stderr!r}")
    if got != expected:
        failures.append(f"expected {sorted(expected)}, got {sorted(got)}")
    elif not copied:
        for _, paths in MESSAGES:
            inodes = {os.stat(os.path.join(out, path)).st_ino for path in paths}
            if len(inodes) != 1:
                failures.append(f"not one file: {paths}")
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
