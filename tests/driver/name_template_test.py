#!/usr/bin/env python3
"""A realistic mailbox (replies and forwards in several languages, list tags, encoded words,
senders written every way, missing fields and hostile ones: "../", "/", "CON", control
characters, a 1,000-character display name) is split with a table of --name templates, with
no writer threads and with 3; the files must be where a small model of the fields says, which
reads the headers with Python's email package and numbers collisions on its own.
    name_template_test.py MAILCLEAVE"""
import email
import email.header
import email.utils
import os
import re
import subprocess
import sys
import tempfile
import unicodedata

LONGEST_BASE = 244
LONGEST_FOLDER = 250
SHORTEST_SUBJECT = 8

MARKERS = ["re", "aw", "sv", "vs", "antw", "antwort", "fwd", "fw", "wg", "tr", "ref", "réf",
           "rif", "r", "i", "odp", "pd", "enc", "res", "rv", "ynt", "ilt", "vl", "atb",
           "továbbítás", "отв", "ответ", "пересл", "απ", "σχετ", "πρθ", "השב", "הועבר", "رد",
           "تحويل", "回复", "回覆", "答复", "转发", "轉寄", "轉發", "返信", "転送", "답장", "전달", "회신"]
TOPIC_PREFIX = re.compile(r"\s*(\[[^\]]*\]|(?:%s)(?:\[\d+\]|\(\d+\)|\^\d+)? *[:：])\s*"
                          % "|".join(re.escape(m) for m in MARKERS), re.IGNORECASE)

MESSAGES = [
    # (subject, from, to, date, message-id)
    ("Re: [dev-list] Build fails on ARM", '"Doe, Jane" <jane@example.org>', "dev@lists.example.org",
     "Tue, 05 Mar 2024 10:20:00 +0000", "<a1@example.org>"),
    ("Re: [dev-list] Build fails on ARM", "jane@example.org (Jane Doe)", "dev@lists.example.org",
     "Tue, 05 Mar 2024 11:20:00 +0000", "<a2@example.org>"),
    ("AW: WG: [intern] Urlaubsplanung", "=?utf-8?q?J=C3=BCrgen_M=C3=BCller?= <jm@example.de>",
     '"Team" <team@example.de>', "Wed, 06 Mar 2024 08:00:00 +0100", "<a3@example.de>"),
    ("=?utf-8?b?5Zue5aSNOiDkvJrorq7orrDlvZU=?=", "=?utf-8?b?5p2O5piO?= <li@example.cn>",
     "wang@example.cn", "Thu, 07 Mar 2024 09:30:00 +0800", "<a4@example.cn>"),
    ("Report", "Bob <bob@example.com>", "alice@example.com", "Fri, 01 Mar 2024 12:00:00 +0000",
     "<r1@example.com>"),
    ("Report", "Bob <bob@example.com>", "alice@example.com", "Fri, 01 Mar 2024 13:00:00 +0000",
     "<r2@example.com>"),
    ("Report", "Bob <bob@example.com>", "alice@example.com", "Mon, 01 Apr 2024 12:00:00 +0000",
     "<r3@example.com>"),
    ("Report x", "Bob <bob@example.com>", "alice@example.com", "Fri, 01 Mar 2024 14:00:00 +0000",
     None),
    (None, None, None, None, None),
    ("../../etc/passwd", '"../" <evil@example.net>', "/", "Sat, 02 Mar 2024 00:00:00 +0000",
     "<../x@y>"),
    ("CON", "CON <con@example.net>", "NUL <nul@example.net>", "Sat, 02 Mar 2024 01:00:00 +0000",
     "<con@x>"),
    ("bell\x07 and escape\x1b[31m red", "ctl\x01 <ctl@example.net>", None,
     "Sat, 02 Mar 2024 02:00:00 +0000", "<ctl@x>"),
    ("A long one " + "word " * 80, '"' + "N" * 1000 + '" <long@example.net>', None,
     "Sun, 03 Mar 2024 00:00:00 +0000", "<long@x>"),
    ("Fwd: Re: SV: [a][b] Nested", "sender@example.org", None, "Sun, 03 Mar 2024 05:00:00 +0000",
     "<n@x>"),
    ("Re:", "", "", "Sun, 03 Mar 2024 06:00:00 +0000", ""),
]

TEMPLATES = [
    ["{subject}"],
    ["{topic}"],
    ["{year}/{month}/{date}_{from}_{subject}"],
    ["{date}_{time}_{from_address}_{topic}"],
    ["{from}/{to}/{message_id}"],
    ["{mailbox}_{number}_{subject}"],
    ["{day}/{topic}", "--subject-length", "6"],
    ["{from}_{subject}", "--decode-subjects"],
    ["{year}/{topic}", "--decode-subjects"],
    ["{to}-{subject}", "--decode-subjects", "--subject-length", "10"],
    ["Mail – {from} · {topic}", "--decode-subjects"],
]


def mailbox():
    parts = []
    for index, (subject, sender, to, date, message_id) in enumerate(MESSAGES):
        lines = ["From m%d" % index]
        for key, value in (("Subject", subject), ("From", sender), ("To", to), ("Date", date),
                           ("Message-ID", message_id)):
            if value is not None:
                lines.append("%s: %s" % (key, value))
        lines.append("")
        if index == 5:
            # Larger than a writer takes: the reading thread writes it, into its folder too.
            lines.append("x" * (1200 * 1024))
        lines += ["body %d" % index, ""]
        parts.append("\n".join(lines))
    return "".join(parts).encode()


def clean(value, any_script):
    if any_script:
        value = "".join(c if unicodedata.category(c)[0] in "LMN" else "_" for c in value)
    else:
        value = "".join(chr(b) if chr(b).isascii() and chr(b).isalnum() else "_"
                        for b in value.encode())
    return tidy(value)


def clean_literal(text, any_script):
    # The template's own text keeps "-" as well, and its "_" at either end.
    def kept(c):
        return c == "-" or (c.isascii() and c.isalnum()) or (
            any_script and unicodedata.category(c)[0] in "LMN")
    return re.sub("_+", "_", "".join(c if kept(c) else "_" for c in text))


def tidy(text):
    return re.sub("_+", "_", text).strip("_")


def decoded(value):
    return unicodedata.normalize("NFC", str(email.header.make_header(
        email.header.decode_header(value)))).strip()


def fields(message, index, any_script):
    def text(value):
        if value is None:
            return ""
        return decoded(value) if any_script else value.replace("\n", " ")
    subject = text(message["Subject"])
    topic = subject
    while True:
        stripped = TOPIC_PREFIX.match(topic)
        if not stripped:
            break
        topic = topic[stripped.end():]
    topic = topic.strip()

    def person(header):
        addresses = email.utils.getaddresses([header]) if header else []
        name, address = addresses[0] if addresses else ("", "")
        name = text(name) if name else ""
        return (name or address), address
    values = {"subject": subject, "topic": topic, "mailbox": "in.mbox", "number": "%06d" % index}
    values["from"], values["from_address"] = person(message["From"])
    values["to"], _ = person(message["To"])
    values["message_id"] = (message["Message-ID"] or "").strip().strip("<>")
    if message["Date"]:
        when = email.utils.parsedate_to_datetime(message["Date"]).astimezone(
            __import__("datetime").timezone.utc)
        values.update(date=when.strftime("%Y-%m-%d"), time=when.strftime("%H%M"),
                      year=when.strftime("%Y"), month=when.strftime("%m"), day=when.strftime("%d"))
    return values


def cut_graphemes(text, count):
    # The model's mailbox has no combining marks, so characters are code points here.
    return text[:count]


def fit(pieces, budget):
    """pieces: [kind, text], kind "literal", "subject" or "field"; the subject gives way
    first, down to eight characters, then the longest other field."""
    def joined():
        return tidy("".join(text for _, text in pieces))

    def give_way(piece):
        size = len(joined().encode())
        text = pieces[piece][1]
        floor = len(text[:SHORTEST_SUBJECT].encode())
        keep = max(floor, len(text.encode()) - min(size - budget, len(text.encode())))
        while len(text.encode()) > keep:
            text = text[:-1]
        pieces[piece][1] = tidy(text)
    for piece in range(len(pieces)):
        if pieces[piece][0] == "subject" and len(joined().encode()) > budget:
            give_way(piece)
    while len(joined().encode()) > budget:
        others = [p for p in range(len(pieces)) if pieces[p][0] == "field"]
        if not others:
            break
        before = len(joined().encode())
        give_way(max(others, key=lambda p: len(pieces[p][1].encode())))
        if len(joined().encode()) == before:
            break
    name = joined()
    while len(name.encode()) > budget:
        name = tidy(name[:-1])
    return name


def expected_paths(template, options, text):
    any_script = "--decode-subjects" in options
    length = int(options[options.index("--subject-length") + 1]) if "--subject-length" in options else 0
    messages = [email.message_from_string(part) for part in
                re.split(r"^From m\d+\n", text.decode(), flags=re.M)[1:]]
    components = [c for c in template.split("/") if c]
    taken, counters, paths = set(), {}, []
    for index, message in enumerate(messages, 1):
        values = fields(message, index, any_script)
        names = []
        for number, component in enumerate(components):
            pieces = []
            for literal, field in re.findall(r"([^{]*)(?:\{(\w+)\})?", component):
                if literal:
                    pieces.append(["literal", clean_literal(literal, any_script)])
                if field:
                    value = values.get(field, "")
                    if field in ("date", "time", "year", "month", "day", "number"):
                        pieces.append(["literal", value])
                        continue
                    value = clean(value, any_script)
                    kind = "subject" if field in ("subject", "topic") else "field"
                    if kind == "subject" and length:
                        value = tidy(cut_graphemes(value, length))
                    pieces.append([kind, value])
            is_base = number == len(components) - 1
            name = fit(pieces, LONGEST_BASE if is_base else LONGEST_FOLDER)
            names.append(name or ("" if is_base else "unknown"))
        folder = "/".join(names[:-1])
        base = names[-1]
        if not base:
            counters[folder] = counters.get(folder, 0) + 1
            base = "no_subject%06d" % counters[folder]
        candidate, numbered = base, 0
        while os.path.join(folder, candidate) in taken:
            numbered += 1
            candidate = "%s_%04d" % (base, numbered)
        taken.add(os.path.join(folder, candidate))
        paths.append((os.path.join(folder, candidate + ".eml"), "body %d\n" % (index - 1)))
    return sorted(paths)


def split(program, template, options, mailbox_path, work, writers):
    out = tempfile.mkdtemp(dir=work)
    result = subprocess.run([program, "--name", template] + options + ["-f", mailbox_path, "-d", out],
                            capture_output=True,
                            env={**os.environ, "MAILCLEAVE_WRITERS": writers, "TZ": "UTC"})
    if result.returncode != 0:
        sys.exit("%s %s: status %d: %s" % (template, options, result.returncode,
                                           result.stderr.decode(errors="replace")))
    found = []
    for root, _, files in os.walk(out):
        for name in files:
            path = os.path.join(root, name)
            body = open(path, "rb").read().decode(errors="replace").strip().split("\n")[-1] + "\n"
            found.append((os.path.relpath(path, out), body))
    return sorted(found)


def main():
    program = sys.argv[1]
    text = mailbox()
    with tempfile.TemporaryDirectory() as work:
        mailbox_path = os.path.join(work, "in.mbox")
        with open(mailbox_path, "wb") as f:
            f.write(text)
        for template, *options in TEMPLATES:
            expected = expected_paths(template, options, text)
            for writers in ("0", "3"):
                found = split(program, template, options, mailbox_path, work, writers)
                if found != expected:
                    missing = [p for p in expected if p not in found]
                    extra = [p for p in found if p not in expected]
                    sys.exit("%s %s with %s writers:\n  expected, not found: %s\n  found, not "
                             "expected: %s" % (template, options, writers, missing, extra))
                for path, _ in found:
                    for component in path.split("/"):
                        if len(component.encode()) > 255:
                            sys.exit("%s: a component of %d bytes" % (path, len(component.encode())))
    print("%d templates, 0 and 3 writers: the files the model names" % len(TEMPLATES))


main()
