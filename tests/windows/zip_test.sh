#!/bin/sh
# cpack makes the Windows zip, and its program, unpacked into a fresh directory, splits the
# bundled sample mailbox under wine.
#   zip_test.sh BUILD-DIR SAMPLE-MBOX
set -eu
build=$1
sample=$2
(cd "$build" && rm -f mailcleave-*-win32.zip && cpack -G ZIP >cpack.log 2>&1) ||
    { cat "$build/cpack.log"; exit 1; }
zip=$(ls "$build"/mailcleave-*-win32.zip)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && unzip -q "$zip")
contents=$(cd "$scratch" && ls | tr '\n' ' ')
[ "$contents" = "LICENSE README.md mailcleave.exe " ] || { echo "the zip holds: $contents"; exit 1; }
cp "$sample" "$scratch/sample.mbox"
(cd "$scratch" && WINEDEBUG=-all wine mailcleave.exe -u -f sample.mbox -d out </dev/null)
expected="Lunch_on_Friday_.eml Nightly_backup_OK.eml Nightly_backup_OK0001.eml Re_Lunch_on_Friday_.eml _UTF_8_Q_Gr_C3_BC_C3_9Fe_au.eml no_subject000001.eml"
actual=$(cd "$scratch/out" && LC_ALL=C ls | tr '\n' ' ' | sed 's/ $//')
[ "$actual" = "$expected" ] || { echo "unexpected files: $actual"; exit 1; }
cr=$(printf '\r')
grep -qx "From the desk of Bob, with love.$cr" "$scratch/out/Re_Lunch_on_Friday_.eml" ||
    { echo "the quoted line is not unbitstuffed and ended by CR LF"; exit 1; }
echo "$(basename "$zip"): unpacked, it split the sample"
