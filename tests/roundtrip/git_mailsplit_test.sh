#!/bin/sh
# git format-patch writes an mbox of a few dozen commits; every file mailcleave writes must
# equal, byte for byte, what git mailsplit --keep-cr writes for the same message (less the
# separator line, which git mailsplit keeps).
set -eu
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

git init -q "$work/repo"
cd "$work/repo"
git config user.name "Round Trip"
git config user.email "roundtrip@example.org"
commits=40
i=1
while [ $i -le $commits ]; do
    printf 'line %s\r\nFrom inside a file\n>From quoted\n' "$i" >>"file$((i % 5)).txt"
    [ $((i % 7)) -eq 0 ] && printf '\000\001\377binary %s' "$i" >"blob$i.bin"
    git add -A
    case $((i % 4)) in
        0) subject="Fix the thing, again" ;;
        1) subject="Add feature $i: a long description of what it does and why" ;;
        2) subject="Caf\303\251 $i" ;;
        3) subject="[area] tidy up $i" ;;
    esac
    git commit -q -m "$(printf '%b' "$subject")" -m "Body of commit $i.
  indented line
trailing blanks   "
    i=$((i + 1))
done
git format-patch -q --stdout --root HEAD >"$work/patches.mbox"

mkdir "$work/mailsplit" "$work/mailcleave"
count=$(git mailsplit --keep-cr -o"$work/mailsplit" "$work/patches.mbox")
[ "$count" -eq $commits ] || { echo "git mailsplit found $count messages"; exit 1; }
"$program" -f "$work/patches.mbox" -d "$work/mailcleave"

# Match the files by content, not by name: both sets of contents, sorted, must agree.
# git mailsplit keeps the "From " separator line as the first line of each file.
(cd "$work/mailsplit" && for f in *; do tail -n +2 "$f" | sha256sum; done) | sort >"$work/expected"
(cd "$work/mailcleave" && for f in *; do sha256sum <"$f"; done) | sort >"$work/actual"
if ! cmp -s "$work/expected" "$work/actual"; then
    echo "mailcleave and git mailsplit disagree:"
    diff "$work/expected" "$work/actual" | head
    exit 1
fi
echo "git format-patch: $commits messages equal to git mailsplit's, byte for byte"
