"""A Google Takeout export of Gmail made for the tests, and a model of it built on Python's own
mail modules: which labels each message has, which of them are folders, and the file each
message gets in each folder.

The export is what Takeout writes: CRLF lines, Gmail's separator lines, an X-Gmail-Labels
field on most messages (none on some), labels quoted where they hold a comma or a quote,
nested labels, labels in other scripts as raw UTF-8 or encoded words, system labels in
German and French, chat transcripts, and hostile labels."""
import csv
import email
import email.policy
import io
import mailbox
import os
import random
import tarfile
import unicodedata
import zipfile

# Unicode's White_Space characters: what a decoded field is trimmed of.
WHITE_SPACE = "\t\n\x0b\x0c\r \x85\xa0\u1680" + "".join(map(chr, range(0x2000, 0x200B))) + \
    "\u2028\u2029\u202f\u205f\u3000"

# Gmail's own labels in English, German, French, Spanish and Catalan, by what they mean.
SYSTEM_NAMES = {
    "inbox": ["Inbox", "Posteingang", "Boîte de réception", "Recibidos", "Safata d'entrada"],
    "sent": ["Sent", "Gesendet", "Messages envoyés", "Envoyés", "Enviados", "Enviats"],
    "drafts": ["Drafts", "Entwürfe", "Brouillons", "Borradores", "Esborranys"],
    "spam": ["Spam", "Correu brossa"],
    "trash": ["Trash", "Papierkorb", "Corbeille", "Papelera", "Paperera"],
    "starred": ["Starred", "Markiert", "Suivis", "Destacados", "Destacats"],
    "important": ["Important", "Wichtig", "Importante"],
    "chat": ["Chat", "Xat"],
    "archived": ["Archived", "Archiviert", "Archivé", "Archivés", "Archivado", "Archivados",
                 "Arxivat", "Arxivats"],
    "opened": ["Opened", "Geöffnet", "Ouvert", "Ouverts", "Abierto", "Abiertos", "Obert",
               "Oberts"],
    "unread": ["Unread", "Ungelesen", "Non lu", "Non lus", "No leído", "No leídos", "No llegit",
               "No llegits"],
}
STATE_PREFIXES = ["Category ", "Kategorie ", "Catégorie ", "Categoría ", "Categoria ", "IMAP_"]
# The order of folders: Inbox, Sent, Drafts, user labels, the rest.
RANKS = {"inbox": 0, "sent": 1, "drafts": 2, None: 3}
OTHER_FOLDER_RANK = 4

SEPARATOR = b"From 1780000000000000000@xxx Sun Sep 03 02:07:29 +0000 2023\r\n"
MAILBOX_NAME = "All mail Including Spam and Trash"


def parse_labels(raw):
    """The labels of an X-Gmail-Labels field body (bytes), as Python's email and csv read it."""
    message = email.message_from_bytes(b"X-Gmail-Labels: " + raw + b"\n\n",
                                       policy=email.policy.default)
    value = message["x-gmail-labels"]
    text = unicodedata.normalize("NFC", str(value) if value is not None else "")
    text = text.strip(WHITE_SPACE).replace("\t", " ")
    labels = []
    for row in csv.reader([text], skipinitialspace=True, escapechar="\\"):
        for label in row:
            if label and label not in labels:
                labels.append(label)
    return labels


def meaning_of(label):
    folded = label.casefold()
    for prefix in STATE_PREFIXES:
        if folded.startswith(prefix.casefold()):
            return "state"
    for meaning, names in SYSTEM_NAMES.items():
        if folded in (name.casefold() for name in names):
            return meaning
    return None


def folders_of(labels):
    """The folder labels among labels, in the order a message goes to them."""
    ranked = []
    for label in labels:
        meaning = meaning_of(label)
        if meaning in ("state", "opened", "unread"):
            continue
        ranked.append((RANKS.get(meaning, OTHER_FOLDER_RANK), label))
    return [label for _, label in sorted(ranked, key=lambda pair: pair[0])]


def legal_name(part):
    """A folder's name on Linux for one part of a label: at most 200 bytes, never "", "." or
    ".."."""
    name = part.replace("\0", "_").encode()
    if len(name) > 200:
        name = name[:200].decode("utf-8", "ignore").encode()
    name = name.decode()
    return "_" if name in ("", ".", "..") else name


def sanitized(value, longest=27):
    """The name a raw Subject line's value gives: runs of bytes other than ASCII letters and
    digits become "_", blanks at the ends go."""
    out, started, in_run, non_space = "", False, False, False
    for byte in value:
        if len(out) >= longest:
            break
        if not (chr(byte).isascii() and chr(byte).isalnum()):
            in_run = True
            non_space = non_space or byte not in b" \t\n\r\x0b\x0c"
            continue
        if in_run and (started or non_space):
            out += "_"
        if len(out) >= longest:
            break
        in_run, non_space, started = False, False, True
        out += chr(byte)
    if in_run and len(out) < longest and non_space:
        out += "_"
    return out


class Folder:
    """The names of message files handed out in one folder of the output, as the program hands
    them out in a directory that was empty before."""

    def __init__(self):
        self.files = {}
        self.no_subject = 1

    def name(self, subject):
        if subject is None or sanitized(subject) == "":
            while True:
                candidate = f"no_subject{self.no_subject:06d}.eml"
                self.no_subject += 1
                if candidate not in self.files:
                    return candidate
        stem = sanitized(subject)
        if stem + ".eml" not in self.files:
            return stem + ".eml"
        stem = sanitized(subject, 23)
        number = 1
        while f"{stem}{number:04d}.eml" in self.files:
            number += 1
        return f"{stem}{number:04d}.eml"

    def add(self, subject, content):
        name = self.name(subject)
        self.files[name] = content
        return name


class Subfolders:
    """The names of a folder's subfolders in one run, each key's decided when it first comes."""

    def __init__(self):
        self.subfolders = {}
        self.taken_folders = set()

    def subfolder(self, key):
        if key not in self.subfolders:
            base, number = legal_name(key), 0
            while True:
                name = base + (f"{number:04d}" if number else "")
                if name not in self.taken_folders and not (number == 0 and name.endswith(".eml")):
                    break
                number += 1
            self.taken_folders.add(name)
            self.subfolders[key] = (name, Subfolders())
        return self.subfolders[key]


def first_field(content, key):
    """The raw value of the first header line that begins with key, without its line end."""
    for line in content.split(b"\n"):
        if line in (b"", b"\r"):
            return None
        if line[:len(key)].lower() == key:
            return line[len(key):]
    return None


def labels_field(content):
    """The raw body of the first X-Gmail-Labels field, its lines joined, or None."""
    lines = content.split(b"\n")
    for index, line in enumerate(lines):
        if line in (b"", b"\r"):
            return None
        if line[:15].lower() == b"x-gmail-labels:":
            value = [line[15:]]
            for more in lines[index + 1:]:
                if not more[:1] in (b" ", b"\t"):
                    break
                value.append(more)
            return b"\n".join(value)
    return None


def model(mailboxes, with_labels, skip=(), disk=None):
    """Where the files of the mailboxes go: {relative path: bytes}, and for each message the
    paths it has. mailboxes is a list of (path of the mailbox on disk, the folder its messages
    go to without --labels, as a tuple of names); skip lists labels whose messages are left
    out; disk, {folder's relative path: Folder}, the folders that earlier runs into the same
    directory left, which this one adds to."""
    disk = disk if disk is not None else {}
    root = Subfolders()
    groups = []
    skip = [name.casefold() for name in skip]
    skipped_meanings = {meaning_of(name) for name in skip} - {None, "state"}
    result = {}

    def place(folder_path, subject, content):
        subfolders, names = root, []
        for key in folder_path:
            name, subfolders = subfolders.subfolder(key)
            names.append(name)
        folder = disk.setdefault(os.path.join("", *names), Folder())
        path = os.path.join("", *names, folder.add(subject, content))
        result[path] = content
        return path

    for path, default in mailboxes:
        box = mailbox.mbox(path, create=False)
        for key in box.keys():
            content = box.get_bytes(key)
            field = labels_field(content)
            labels = parse_labels(field) if field is not None else []
            if any(label.casefold() in skip or
                   (meaning_of(label) in skipped_meanings) for label in labels):
                continue
            subject = first_field(content, b"subject:")
            folders = folders_of(labels) if with_labels else []
            if not folders:
                groups.append([place(default, subject, content)])
            else:
                groups.append([place(tuple(label.split("/")), subject, content)
                               for label in folders])
        box.close()
    return result, groups


# The labels the export draws from beyond Gmail's own in English: user labels, hostile ones,
# and Gmail's own in German and French.
OTHER_LABELS = [
    "Work", "Work/Clients", "Work/Clients/2024", "Clients, old", 'say "hi"', "Reisen/Köln",
    "Büro, alt", "Привет/Мир", "Familie", "Geöffnet", "Wichtig", "Corbeille", "Posteingang",
    "Boîte de réception", "Non lus", "../x", "CON", "", "/abs", ".", "notes.eml", "a//b",
    "L" * 297 + "one", "L" * 297 + "two", "Ü" * 150,
]
GMAIL_LABELS = ["Inbox", "Sent", "Drafts", "Spam", "Trash", "Starred", "Important", "Archived",
                "Opened", "Unread", "Category Personal", "Category Updates", "IMAP_$NotJunk"]
SUBJECTS = ["Hello", "Re: Hello", "Invoice 2023-09", "Meeting notes", None, "Lunch?",
            "A subject that runs on for far longer than any name", "Grüße"]


def q_word(text):
    """text as one Q encoded word."""
    out = ""
    for byte in text.encode():
        char = chr(byte)
        if char == " ":
            out += "_"
        elif char.isascii() and char.isalnum():
            out += char
        else:
            out += f"={byte:02X}"
    return f"=?UTF-8?Q?{out}?="


def quoted(label):
    if "," in label or '"' in label or label == "":
        return '"' + label.replace('"', '""') + '"'
    return label


def labels_field_text(labels, style):
    """The field's body as Takeout might write it: raw UTF-8, an encoded word per label that
    needs one, or the whole field as encoded words; folded after commas."""
    if style == "whole" and any(not label.isascii() for label in labels):
        text = ",".join(quoted(label) for label in labels)
        words, piece = [], ""
        for char in text:
            if len(q_word(piece + char)) > 70:
                words.append(q_word(piece))
                piece = ""
            piece += char
        words.append(q_word(piece))
        return "\r\n ".join(words)
    parts = []
    for label in labels:
        if style == "words" and not label.isascii():
            # Quotes around the encoded word keep its comma inside the label.
            parts.append(f'"{q_word(label)}"' if "," in label else q_word(label))
        else:
            parts.append(quoted(label))
    lines, line = [], ""
    for part in parts:
        if line and len(line) + len(part) > 76:
            lines.append(line + ",")
            line = part
        else:
            line = line + "," + part if line else part
    lines.append(line)
    return "\r\n ".join(lines)


def message(rng, number):
    """One message of the export, with its separator line, as bytes."""
    chat = rng.random() < 0.1
    if chat:
        labels = ["Chat"] + rng.sample(["Opened", "Archived", "Work"], rng.randint(0, 2))
    else:
        labels = rng.sample(GMAIL_LABELS + OTHER_LABELS, rng.randint(0, 5))
    style = rng.choice(["raw", "words", "whole"])
    lines = [f"X-GM-THRID: {1780000000000000000 + number}"]
    if labels or rng.random() < 0.5:
        lines.append("X-Gmail-Labels: " + labels_field_text(labels, style))
    lines.append("Delivered-To: me@example.com")
    if rng.random() < 0.8:
        lines.append(f"Date: Sun, 03 Sep 2023 02:{number % 60:02d}:29 +0000")
    lines.append("From: Sender <sender@example.com>")
    lines.append("To: me@example.com")
    subject = f"Chat with Bob {number % 3}" if chat else rng.choice(SUBJECTS)
    if subject is not None:
        lines.append("Subject: " + subject)
    if chat:
        lines += ["Content-Type: text/xml; charset=utf-8", "",
                  "<con:conversation xmlns:con=\"google:archive:conversation\">"
                  f"<cli:message><cli:body>hi {number}</cli:body></cli:message>"
                  "</con:conversation>"]
    else:
        lines += ["Content-Type: text/plain; charset=\"UTF-8\"", "", f"Message {number}.",
                  ">From a quoted line", ""]
    return SEPARATOR + "".join(line + "\r\n" for line in lines).encode()


def mailbox_bytes(seed, count, first=0):
    rng = random.Random(seed)
    return b"".join(message(rng, first + index) for index in range(count))


def export_files(seed=33, count=80, parts=1):
    """The files of an export: {path in the archive: bytes}; with parts > 1 the mail comes in
    numbered parts, "All mail Including Spam and Trash-001.mbox" and on."""
    files = {"Takeout/archive_browser.html": b"<html></html>\n"}
    if parts == 1:
        files[f"Takeout/Mail/{MAILBOX_NAME}.mbox"] = mailbox_bytes(seed, count)
        return files
    per_part = count // parts
    for part in range(parts):
        files[f"Takeout/Mail/{MAILBOX_NAME}-{part + 1:03d}.mbox"] = \
            mailbox_bytes(seed + part, per_part, part * per_part)
    return files


def write_archive(path, files):
    """A zip, or a gzipped tar when path ends in .tgz, of files."""
    if path.endswith(".tgz"):
        with tarfile.open(path, "w:gz") as archive:
            for name, content in files.items():
                info = tarfile.TarInfo(name)
                info.size = len(content)
                archive.addfile(info, io.BytesIO(content))
        return
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in files.items():
            archive.writestr(name, content)


def mailboxes_of(directory, files):
    """The mailboxes of files written out below directory, for model(): each with the folder
    its messages go to without --labels."""
    result = []
    for name, content in files.items():
        if not name.endswith(".mbox"):
            continue
        path = os.path.join(directory, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        result.append((path, tuple(name[:-len(".mbox")].split("/"))))
    return result
