"""A tiny terminal, enough to tell what a program left on the screen: the rows shown after the
bytes it wrote, without blank rows at the end. It knows carriage return, line feed, erasing to
the end of the row, moving right and hiding or showing the cursor (which wine's console
writes); any other escape sequence fails, so that nothing goes unnoticed."""
import os
import re

SEQUENCE = re.compile(rb"\x1b\[(\?25[lh]|K|[0-9]*C)")


def screen(written):
    rows, row, column = [[]], 0, 0
    at = 0
    while at < len(written):
        sequence = SEQUENCE.match(written, at)
        if sequence:
            code = sequence.group(1)
            if code == b"K":
                del rows[row][column:]
            elif code.endswith(b"C"):
                column += int(code[:-1] or b"1")
            at = sequence.end()
            continue
        byte = written[at:at + 1]
        assert byte != b"\x1b", f"unknown escape sequence at {written[at:at + 8]!r}"
        if byte == b"\r":
            column = 0
        elif byte == b"\n":
            row += 1
            rows += [[] for _ in range(row + 1 - len(rows))]
        else:
            rows[row] += [" "] * (column + 1 - len(rows[row]))
            rows[row][column] = byte.decode()
            column += 1
        at += 1
    shown = ["".join(cells).rstrip() for cells in rows]
    while shown and not shown[-1]:
        shown.pop()
    return shown


def read_all(master, into):
    """Reads what a pseudo-terminal's programs write into the list into, until the last one
    closes it; then closes master."""
    while True:
        try:
            data = os.read(master, 4096)
        except OSError:  # the programs and their terminal are gone
            break
        if not data:
            break
        into.append(data)
    os.close(master)
