#!/bin/sh
# A full run under valgrind's memcheck: no invalid access, no leak of any kind.
set -eu
program=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Repeated subjects and a message larger than the read block, so that every path is taken.
for i in 1 2 3 4 5 6 7 8; do cat "$sample"; done >"$work/in.mbox"
{ echo "From big"; echo "Subject: big"; echo; head -c 3000000 /dev/zero | tr '\0' 'x'; echo; } >>"$work/in.mbox"
valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
    --errors-for-leak-kinds=all "$program" -u -f "$work/in.mbox" -d "$work/out"
valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
    --errors-for-leak-kinds=all "$program" --thunderbird -f "$work/in.mbox" -d "$work/out" stray 2>"$work/err" || {
    cat "$work/err"; exit 1; }
echo "memcheck: $(ls "$work/out" | wc -l) files written, no errors, no leaks"
