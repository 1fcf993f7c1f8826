#!/usr/bin/env python3
"""A compressed mailbox, from a file or from standard input, gives exactly the files of the
plain one; damage is a read error that keeps only whole files of the messages before it."""
import bz2
import gzip
import lzma
import os
import random
import subprocess
import sys
import tempfile

PROGRAM = sys.argv[1]


def corpus():
    """CRLF and LF messages, quoted and unquoted From lines, repeated subjects (collisions),
    and bodies of random words, so that the compressed stream has many blocks."""
    rng = random.Random(24)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(1, 9)))
             for _ in range(5000)]
    parts = []
    for index in range(300):
        eol = b"\r\n" if index % 3 == 0 else b"\n"
        lines = [b"From sender@example.org Mon Dec 21 13:00:00 2026",
                 b"Subject: " + (b"Weekly status" if index % 4 == 0 else b"Report %d" % index), b""]
        for line in range(rng.randint(5, 200)):
            lines.append(b" ".join(rng.choice(words) for _ in range(rng.randint(0, 14))))
            if line % 17 == 3:
                lines.append(rng.choice([b">From the quoted", b">>From twice", b" From a blank"]))
        parts.append(eol.join(lines) + eol)
    return b"".join(parts)


def zstd(data):
    return subprocess.run(["zstd", "-q", "-c"], input=data, stdout=subprocess.PIPE, check=True).stdout


COMPRESSORS = {
    "gzip": lambda data: gzip.compress(data, mtime=0),
    "bzip2": bz2.compress,
    "xz": lzma.compress,
    "zstd": zstd,
}


def files_in(directory):
    if not os.path.isdir(directory):
        return {}
    return {name: open(os.path.join(directory, name), "rb").read() for name in os.listdir(directory)}


class Runner:
    def __init__(self, work):
        self.work = work
        self.count = 0

    def split(self, data, options, stdin):
        """Status, standard error and files of a run over data, as a file or through a pipe."""
        self.count += 1
        box = os.path.join(self.work, "box%d" % self.count)
        out = os.path.join(self.work, "out%d" % self.count)
        with open(box, "wb") as file:
            file.write(data)
        if stdin:
            feeder = subprocess.Popen(["cat", box], stdout=subprocess.PIPE)
            run = subprocess.run([PROGRAM, *options, "-f", "-", "-d", out], stdin=feeder.stdout,
                                 stderr=subprocess.PIPE)
            feeder.stdout.close()
            feeder.wait()
        else:
            run = subprocess.run([PROGRAM, *options, "-f", box, "-d", out],
                                 stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
        name = "standard input" if stdin else box
        return run.returncode, run.stderr.decode(), files_in(out), name


failures = []


def check(what, condition, detail=""):
    if not condition:
        failures.append(what + (": " + detail if detail else ""))


def damaged(data):
    cut = data[: len(data) // 2]
    flipped = bytearray(data)
    for at in range(len(data) // 2, len(data) // 2 + 16):
        flipped[at] ^= 0x55
    return {"cut in the middle": cut, "bytes flipped in the middle": bytes(flipped)}


ONE = b"From a\nSubject: one\n\nfirst\n"
TWO = b"From b\nSubject: two\n\nsecond\n"
BOTH = {"one.eml": b"Subject: one\n\nfirst\n", "two.eml": b"Subject: two\n\nsecond\n"}


def check_after_streams(runner):
    """What follows a stream: padding, text, a cut second stream, garbage before another
    stream or at the end. A reader that stops at the first stream, or takes everything
    after it for garbage, gets other statuses or files."""
    for format, compress in COMPRESSORS.items():
        first, second = compress(ONE), compress(TWO)
        zeros = b"\0" * 8
        cases = [
            ("text after the last stream", first + TWO, 0, BOTH),
            ("text after a stream that ends inside a line", compress(ONE[:-1]) + TWO, 0, BOTH),
            ("NUL padding after the last stream", first + b"\0" * 1000, 0, {"one.eml": BOTH["one.eml"]}),
            ("NUL padding after two streams", first + second + zeros, 0, BOTH),
            ("second stream cut after 4 bytes", first + second[:4], 1, {}),
            ("second stream cut after 12 bytes", first + second[:12], 1, {}),
            ("garbage between streams", first + b"junk" + second, 1, {}),
            ("NUL bytes not in fours between streams", first + b"\0\0\0" + second, 1, {}),
        ]
        if format == "xz":
            # Stream padding: NUL bytes in multiples of four, as xz -dc reads them.
            cases.append(("stream padding between streams", first + zeros + second, 0, BOTH))
        for stdin in (False, True):
            for case, data, want_status, want_files in cases:
                what = f"{format} {case} {'stdin' if stdin else 'file'}"
                status, err, files, name = runner.split(data, [], stdin)
                check(what, status == want_status and files == want_files, f"{status} {err!r} {sorted(files)}")
                if want_status:
                    check(what + ": one error line", err.startswith(f"Error while reading {name}: ")
                          and err.count("\n") == 1, repr(err))
                else:
                    check(what + ": silent", err == "", repr(err))


def mailbox_files(messages):
    """How many messages of text, a mailbox's start, are whole: all but the last, which may
    go on."""
    return max(0, sum(1 for line in messages.split(b"\n") if line.startswith(b"From ")) - 1)


def check_cut_keeps_what_was_decoded(runner, plain, expected):
    """A stream cut anywhere keeps every message that its format's own tool decodes whole
    before the cut: a decoder that drops what it decoded in the block read last before the
    failure keeps fewer."""
    tools = {"gzip": ["gzip", "-dc"], "bzip2": ["bzip2", "-dc"], "xz": ["xz", "-dc"], "zstd": ["zstd", "-dcq"]}
    for format, compress in COMPRESSORS.items():
        packed = compress(plain)
        for share in (3, 5, 8):
            cut = packed[: len(packed) * share // 10]
            decoded = subprocess.run(tools[format], input=cut, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL).stdout
            for stdin in (False, True):
                what = f"{format} cut at {share}0 % {'stdin' if stdin else 'file'}"
                status, err, files, _ = runner.split(cut, [], stdin)
                check(what, status == 1 and len(files) >= mailbox_files(decoded),
                      f"{status} {err!r}: {len(files)} files, {mailbox_files(decoded)} whole")
                check(what + ": files of earlier messages only",
                      all(expected.get(name) == content for name, content in files.items()))


def check_damaged_second_stream(runner, plain):
    """Two streams, the second damaged: every message of the first is kept but its last, which
    the second may go on. A first stream smaller than one read of the decoder's output is where
    a reader that drops a whole read at a failure loses it all."""
    starts = [at + 1 for at in range(len(plain)) if plain.startswith(b"\nFrom ", at)]
    for messages in (30, 150):
        cut = starts[messages - 1]
        head = plain[:cut]
        # The files of the first stream's messages but its last.
        _, _, kept, _ = runner.split(plain[: starts[messages - 2]], [], False)
        for format, compress in COMPRESSORS.items():
            second = bytearray(compress(plain[cut:]))
            for at in range(len(second) // 2, len(second) // 2 + 16):
                second[at] ^= 0x55
            for stdin in (False, True):
                what = f"{format} damaged stream after {messages} messages {'stdin' if stdin else 'file'}"
                status, err, files, _ = runner.split(compress(head) + bytes(second), [], stdin)
                check(what, status == 1 and all(files.get(name) == content for name, content in kept.items()),
                      f"{status} {err!r}: {len(files)} files of {len(kept)}")


def check_window_limits(runner):
    """An xz stream may ask for a dictionary of 128 MiB, as zstd's default window limit, and
    no more: above, a line names the need and the way around."""
    def xz(dictionary):
        return lzma.compress(ONE, filters=[{"id": lzma.FILTER_LZMA2, "dict_size": dictionary}])
    for mib, allowed in ((64, True), (128, True), (192, False), (1536, False)):
        status, err, files, name = runner.split(xz(mib << 20), [], False)
        what = f"xz dictionary of {mib} MiB"
        if allowed:
            check(what, (status, err, sorted(files)) == (0, "", ["one.eml"]), f"{status} {err!r}")
        else:
            check(what, status == 1 and files == {} and err.startswith(f"Error while reading {name}: ")
                  and f"needs {mib + 1} MiB" in err and "xz -dc FILE | mailcleave -f -" in err
                  and err.count("\n") == 1, f"{status} {err!r}")


def xz_blocks(data):
    """Blocks of 64 KiB whose sizes their headers hold, as xz -T writes them: the blocks that
    a threaded decoder takes side by side."""
    return subprocess.run(["xz", "-T2", "--block-size=65536", "-c"], input=data,
                          stdout=subprocess.PIPE, check=True).stdout


def bzip2_streams(data):
    """A stream for each 100 kB, as pbzip2 writes them."""
    return b"".join(bz2.compress(data[at: at + 100000], 1) for at in range(0, len(data), 100000))


# The formats that hold blocks a decoder may take side by side: name, compressor, the size of
# one block's plain text at most, the format's own tool.
BLOCKS = [
    ("xz blocks", xz_blocks, 65536, ["xz", "-dc"]),
    ("bzip2 blocks", lambda data: bz2.compress(data, 1), 100000, ["bzip2", "-dc"]),
    ("bzip2 streams", bzip2_streams, 100000, ["bzip2", "-dc"]),
]


def bzip2_crc_table():
    table = []
    for byte in range(256):
        crc = byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
        table.append(crc & 0xFFFFFFFF)
    return table


BZIP2_CRC = bzip2_crc_table()


def bzip2_crc(data, crc=0xFFFFFFFF):
    """bzip2's check of a block as it stands after data (CRC-32 taken high bit first); the
    check itself is the result's complement."""
    for byte in data:
        crc = ((crc << 8) & 0xFFFFFFFF) ^ BZIP2_CRC[(crc >> 24) ^ byte]
    return crc


def planted_magic_block():
    """A bzip2 stream of one block whose header holds a second block magic: the block's check
    ends in the magic's first ten bits, the start pointer (the rank of the first rotation,
    which with a unique first byte is the count of smaller bytes) holds the next 25, and the map
    of byte ranges in use the last 13. A decoder that takes every magic for a block's start
    cuts this block in two."""
    magic = 0x314159265359
    smaller = b"\n" + bytes(range(0x30, 0x3A)) + bytes(range(0x41, 0x50)) + bytes(range(0x61, 0x70)) \
        + bytes(range(0x80, 0x8F))
    larger = bytes(range(0x90, 0xA0)) + bytes(range(0xC0, 0xD0))
    rng = random.Random(7)
    size, rank = 800000, 0x0AC932
    # The library's pointer may count from a rotation or two away: try the ranks around it.
    for offset in range(-4, 8):
        kinds = [True] * (rank + offset) + [False] * (size - 1 - rank - offset)
        rng.shuffle(kinds)
        data = bytearray([0x8F])
        for kind in kinds:
            # No byte twice in a row, so that no run is shortened before the block is sorted.
            byte = rng.choice(smaller if kind else larger)
            while byte == data[-1]:
                byte = rng.choice(smaller if kind else larger)
            data.append(byte)
        state = bzip2_crc(data)
        for last in range(32 ** 3):
            # The last bytes choose the check's last ten bits.
            tail = bytes([larger[last % 32], larger[last // 32 % 32], larger[last // 1024]])
            if tail[0] == data[-1] or tail[0] == tail[1] or tail[1] == tail[2]:
                continue
            if (bzip2_crc(tail, state) ^ 0xFFFFFFFF) & 0x3FF == magic >> 38:
                break
        block = bytes(data) + tail
        packed = bz2.compress(block, 9)
        bits = int.from_bytes(packed, "big")
        # The block's magic at bit 32, the planted one 22 bits into its check.
        if (bits >> (len(packed) * 8 - 102 - 48)) & ((1 << 48) - 1) == magic:
            return block, packed
    raise AssertionError("could not plant a block magic in a block's header")


def check_planted_magic(runner):
    """A magic inside a block's bits is no block: the block decodes whole, in every place."""
    block, packed = planted_magic_block()
    head = b"From a\nSubject: planted\n\nbefore\n"
    tail = b"\nFrom b\nSubject: two\n\nsecond\n"
    cases = (("between streams", [head, block, tail]), ("first", [block, tail]), ("last", [head, block]))
    for case, parts in cases:
        _, _, wanted, _ = runner.split(b"".join(parts), [], False)
        data = b"".join(packed if part is block else bz2.compress(part) for part in parts)
        for stdin in (False, True):
            what = f"bzip2 magic planted in a block {case} {'stdin' if stdin else 'file'}"
            status, err, files, _ = runner.split(data, [], stdin)
            check(what, (status, err) == (0, "") and files == wanted, f"{status} {err!r}")


def check_blocks(runner, plain, expected):
    """Many blocks give the files of the plain mailbox; damage in a middle block is a read
    error after the files of every message that ended in the blocks before it. A decoder that
    hands on blocks out of order, drops the last ones or the ones decoded before the damage,
    fails here."""
    for format, compress, block, tool in BLOCKS:
        packed = compress(plain)
        flipped = bytearray(packed)
        for at in range(len(packed) // 2, len(packed) // 2 + 16):
            flipped[at] ^= 0x55
        # What the tool decodes before it fails, less the damaged block: the messages in that
        # are whole in any decoder's output.
        decoded = subprocess.run(tool, input=bytes(flipped), stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL).stdout
        whole = mailbox_files(decoded[: max(0, len(decoded) - 2 * block)])
        for stdin in (False, True):
            where = "stdin" if stdin else "file"
            status, err, files, name = runner.split(packed, [], stdin)
            check(f"{format} {where}", (status, err) == (0, "") and files == expected, f"{status} {err!r}")
            status, err, files, name = runner.split(bytes(flipped), [], stdin)
            what = f"{format} damaged in a middle block {where}"
            check(what, status == 1 and err.startswith(f"Error while reading {name}: ")
                  and err.count("\n") == 1 and len(files) >= whole and whole > 0,
                  f"{status} {err!r}: {len(files)} files, {whole} whole")
            check(what + ": files of earlier messages only",
                  all(expected.get(file) == content for file, content in files.items()))


def check_long_runs(runner):
    """Blocks whose output passes what a worker may hold (16 MiB: lines of one letter, which
    bzip2 packs some fifty to one) are decoded again as they are handed on: their messages, and
    those around them, come out whole. A decoder that drops such a block's output, or frees its
    compressed bytes before the second decoding, fails here."""
    line = b"a" * 1000 + b"\n"
    runs = b"From r\nSubject: runs\n\n" + line * ((20 << 20) // len(line))
    plain = ONE + runs + TWO + runs + ONE
    _, _, wanted, _ = runner.split(plain, [], False)
    packed = bz2.compress(plain, 9)
    for stdin in (False, True):
        what = f"bzip2 blocks of long runs {'stdin' if stdin else 'file'}"
        status, err, files, _ = runner.split(packed, [], stdin)
        check(what, (status, err) == (0, "") and files == wanted, f"{status} {err!r} {sorted(files)}")


def check_failure_with_open_input(work):
    """A failed run on compressed standard input that has not ended reports and exits at
    once, without waiting for the thread that decodes it (blocked reading the input)."""
    store = os.path.join(work, "store")
    os.makedirs(store)
    with open(os.path.join(store, "Inbox"), "wb") as file:
        file.write(ONE)
    archive = subprocess.run(["tar", "-czf", "-", "-C", work, "store"], stdout=subprocess.PIPE,
                             check=True).stdout
    run = subprocess.Popen([PROGRAM, "-f", "-", "-d", os.path.join(work, "open-out")],
                           stdin=subprocess.PIPE, stderr=subprocess.PIPE)
    run.stdin.write(archive)
    run.stdin.flush()
    try:
        # Not a measure of speed: a run that waits for the input to end waits for ever.
        status = run.wait(timeout=120)
        err = run.stderr.read().decode()
        check("failure with open standard input", status == 1 and "Add -r" in err, f"{status} {err!r}")
    except subprocess.TimeoutExpired:
        run.kill()
        run.wait()
        check("failure with open standard input", False, "the run waited for the input to end")
    finally:
        run.stdin.close()
        run.stderr.close()


def main():
    plain = corpus()
    with tempfile.TemporaryDirectory() as work:
        runner = Runner(work)
        status, err, expected, _ = runner.split(plain, [], False)
        assert status == 0 and err == "" and len(expected) == 300, (status, err)
        for options in ([], ["-u"]):
            status, err, wanted, _ = runner.split(plain, options, False)
            assert status == 0 and err == "" and wanted != expected or options == [], (status, err)
            for format, compress in COMPRESSORS.items():
                packed = compress(plain)
                half = len(plain) // 2
                # Streams in a row, as cat a.gz b.gz and pigz make them.
                cases = {"": packed, "two members": compress(plain[:half]) + compress(plain[half:])}
                if format == "zstd":
                    # pzstd writes a skippable frame before every frame.
                    cases["after a skippable frame"] = b"\x50\x2a\x4d\x18\x04\0\0\0pzst" + packed
                if not options:
                    # Many members of odd sizes: some end right where the reader takes more of
                    # the stream.
                    cuts = sorted(random.Random(format).sample(range(1, len(plain)), 60))
                    pieces = [plain[a:b] for a, b in zip([0] + cuts, cuts + [len(plain)])]
                    cases["many members"] = b"".join(compress(piece) for piece in pieces)
                for stdin in (False, True):
                    for case, data in cases.items():
                        what = f"{format} {case} {'stdin' if stdin else 'file'} {options}"
                        status, err, files, _ = runner.split(data, options, stdin)
                        check(what, (status, err) == (0, ""), f"{status} {err!r}")
                        check(what + " files", files == wanted)

        for format, compress in COMPRESSORS.items():
            for stdin in (False, True):
                where = "stdin" if stdin else "file"
                status, err, files, _ = runner.split(compress(b""), [], stdin)
                check(f"{format} empty {where}", (status, err, files) == (0, "", {}), f"{status} {err!r}")
                for case, data in damaged(compress(plain)).items():
                    what = f"{format} {case} {where}"
                    status, err, files, name = runner.split(data, [], stdin)
                    prefix = f"Error while reading {name}: "
                    check(what, status == 1 and err.startswith(prefix) and err.endswith("\n")
                          and len(err) > len(prefix) + 1 and err.count("\n") == 1, f"{status} {err!r}")
                    if case == "cut in the middle":
                        check(what + ": files of earlier messages only",
                              set(files) < set(expected) and
                              all(expected[name] == content for name, content in files.items()))
                    else:
                        # Bytes changed in a stream decode wrongly until the check at the end of
                        # its block, frame or member tells, and how far that is depends on the
                        # library's version: even a subject, and so a name, may come out
                        # changed. Sure is only that the run stops short of the end.
                        check(what + ": fewer files than messages", len(files) < len(expected))

        # Bytes after the last member that begin no other: one warning, the messages stay, and
        # the run ends with status 1, since those bytes may have held mail.
        for stdin in (False, True):
            for format in COMPRESSORS:
                status, err, files, name = runner.split(COMPRESSORS[format](plain) + b"not a member\n",
                                                        [], stdin)
                check(f"{format} trailing garbage", (status, err) == (1, f"{name}: trailing garbage ignored\n"),
                      f"{status} {err!r}")
                check(f"{format} trailing garbage files", files == expected)

        check_after_streams(runner)
        check_cut_keeps_what_was_decoded(runner, plain, expected)
        check_damaged_second_stream(runner, plain)
        check_window_limits(runner)
        check_blocks(runner, plain, expected)
        check_planted_magic(runner)
        check_long_runs(runner)
        check_failure_with_open_input(work)

        # Text that only begins like a compressed stream is read as text.
        for start in (b"BZh", b"BZh9 notes\n", b"\x1f\x8b text\n", b"\xfd7zXZ text\n", b"\x28\xb5\x2f"):
            text = start + b"\nFrom a\nSubject: x\n\nbody\n"
            for stdin in (False, True):
                status, err, files, _ = runner.split(text, [], stdin)
                check(f"text starting {start!r}", (status, err) == (0, "") and
                      files == {"no_subject000001.eml": start + b"\n", "x.eml": b"Subject: x\n\nbody\n"},
                      f"{status} {err!r} {sorted(files)}")

    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


sys.exit(main())
