"""The escapes of the test tables in tests/data, which hold bytes in a text file."""


def unescape(text):
    """The table's escapes: \\\\ \\t \\n \\r and \\xHH for a byte; gives bytes."""
    out, index = bytearray(), 0
    while index < len(text):
        if text[index] == "\\" and index + 1 < len(text):
            code = text[index + 1]
            if code == "x":
                out.append(int(text[index + 2:index + 4], 16))
                index += 4
                continue
            out += {"\\": b"\\", "t": b"\t", "n": b"\n", "r": b"\r"}[code]
            index += 2
            continue
        out += text[index].encode()
        index += 1
    return bytes(out)
