#!/usr/bin/env python3
"""Splits an mbox into numbered files with Python's mailbox module: python_split.py MBOX DIR"""
import mailbox
import os
import sys

box = mailbox.mbox(sys.argv[1], create=False)
for number, key in enumerate(box.iterkeys(), 1):
    with open(os.path.join(sys.argv[2], f"{number:06d}.eml"), "xb") as out:
        out.write(box.get_bytes(key))
