#!/bin/sh
# FAT32 and exFAT as desktops mount USB sticks and camera cards, through FUSE: no unnamed
# files, no hard links, no rename without replacing, names compared without case. Every
# message must arrive once per run, a file that was there before must stay as it was, and a
# second run must add numbered files. Skipped (77) without root, /dev/fuse or the tools, or
# where neither can be mounted (a container or user namespace that allows no FUSE mount).
set -eu
program=$(realpath "$1")
[ "$(id -u)" -eq 0 ] && [ -c /dev/fuse ] || { echo "needs root and /dev/fuse"; exit 77; }
for tool in fusefat mount.exfat-fuse mkfs.vfat mkfs.exfat fusermount losetup; do
    command -v "$tool" >/dev/null || { echo "needs $tool"; exit 77; }
done

work=$(mktemp -d)
loop=""
cleanup() {
    for mounted in "$work"/fat "$work"/exfat; do
        mountpoint -q "$mounted" && { fusermount -u "$mounted" || umount "$mounted"; }
    done
    [ -n "$loop" ] && losetup -d "$loop"
    rm -rf "$work"
}
trap cleanup EXIT

# Subjects that differ only in case collide on these file systems.
{
    for i in 1 2 3; do
        printf 'From a@b Sat Dec 20 12:00:00 2026\nSubject: Re: hello\n\nbody %s\n\n' "$i"
        printf 'From a@b Sat Dec 20 12:00:00 2026\nSubject: Re: Hello\n\nBody %s\n\n' "$i"
        printf 'From a@b Sat Dec 20 12:00:00 2026\nTo: x\n\nno subject %s\n\n' "$i"
    done
} >"$work/in.mbox"

# The files' contents, one line each, sorted: what two runs leave, whatever the names.
contents() { for file in "$@"; do tr '\n' ' ' <"$file"; echo; done | sort; }

# A message left out takes no name, though names come before the bytes here.
printf 'From a\nSubject: x\nStatus: D\n\ngone\nFrom b\nSubject: x\n\nkept\n' >"$work/deleted.mbox"
# A small Thunderbird store.
mkdir -p "$work/store/Inbox.sbd"
cp "$work/deleted.mbox" "$work/store/Inbox"
cp "$work/deleted.mbox" "$work/store/Inbox.sbd/Work"
# Two folders whose names differ only in case: one folder each, the second numbered.
mkdir -p "$work/cased"
printf 'From a\nSubject: upper\n\nINBOX\n' >"$work/cased/INBOX"
printf 'From a\nSubject: lower\n\nInbox\n' >"$work/cased/Inbox"

"$program" -f "$work/in.mbox" -d "$work/local"
expected=$(contents "$work"/local/*.eml "$work"/local/*.eml)

check() {
    name=$1 dir=$2/out
    mkdir "$dir"
    printf 'precious\n' >"$dir/Re_Hello.eml"
    "$program" -f "$work/in.mbox" -d "$dir"
    "$program" -f "$work/in.mbox" -d "$dir"
    [ "$(cat "$dir/Re_Hello.eml")" = precious ] || { echo "$name: a file was replaced"; exit 1; }
    rm "$dir/Re_Hello.eml"
    [ "$(ls -A "$dir" | grep -c -v '\.eml$')" -eq 0 ] || { echo "$name: left:"; ls -A "$dir"; exit 1; }
    [ "$(contents "$dir"/*.eml)" = "$expected" ] ||
        { echo "$name: not every message once per run:"; ls -A "$dir"; exit 1; }
    "$program" --skip-deleted -f "$work/deleted.mbox" -d "$2/skip"
    [ "$(ls -A "$2/skip")" = x.eml ] && [ "$(tail -n 1 "$2/skip/x.eml")" = kept ] ||
        { echo "$name: a deleted message took a name:"; ls -A "$2/skip"; exit 1; }
    "$program" -r -f "$work/store" -d "$2/tree"
    [ "$(cd "$2/tree" && find . | sort | tr '\n' ' ')" = \
        ". ./Inbox ./Inbox/Work ./Inbox/Work/x.eml ./Inbox/Work/x0001.eml ./Inbox/x.eml ./Inbox/x0001.eml " ] ||
        { echo "$name: the store's folders differ:"; find "$2/tree"; exit 1; }
    "$program" -r -f "$work/cased" -d "$2/cased"
    [ "$(cd "$2/cased" && find . | sort | tr '\n' ' ')" = \
        ". ./INBOX ./INBOX/upper.eml ./Inbox0001 ./Inbox0001/lower.eml " ] ||
        { echo "$name: folders of one name but for case were merged:"; find "$2/cased"; exit 1; }
    echo "$name: every message once per run, nothing replaced"
}

truncate -s 64M "$work/fat.img"
mkfs.vfat -F 32 "$work/fat.img" >/dev/null
mkdir "$work/fat"
checked=0
if fusefat -o rw+ "$work/fat.img" "$work/fat" >/dev/null 2>&1 && mountpoint -q "$work/fat"; then
    check FAT32 "$work/fat"
    checked=$((checked + 1))
else
    echo "FAT32: skipped, fusefat could not mount"
fi

# exfat-fuse wants a block device when run as root.
truncate -s 64M "$work/exfat.img"
mkfs.exfat "$work/exfat.img" >/dev/null
mkdir "$work/exfat"
if ! loop=$(losetup -f --show "$work/exfat.img" 2>/dev/null); then
    loop=""
    echo "exFAT: skipped, no loop device"
elif mount.exfat-fuse "$loop" "$work/exfat" >/dev/null 2>&1 && mountpoint -q "$work/exfat"; then
    check exFAT "$work/exfat"
    checked=$((checked + 1))
else
    echo "exFAT: skipped, mount.exfat-fuse could not mount"
fi
[ "$checked" -gt 0 ] || exit 77
