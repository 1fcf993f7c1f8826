#!/bin/sh
# What the naming options cost: a run with none of them, with each alone and with all three,
# interleaved over ROUNDS rounds, each into a new directory on the disk of bench/work; prints
# the median wall seconds of each and its ratio to the run without options.
#   bench/options.sh [MAILCLEAVE [CORPUS [ROUNDS]]]
# (The corpus defaults to bench/corpus/realistic-256.mbox: python3 bench/generate.py realistic
# 256 bench/corpus/realistic-256.mbox makes it.)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/mailcleave}
corpus=${2:-$root/bench/corpus/realistic-256.mbox}
rounds=${3:-7}
work=$root/bench/work/options
rm -rf "$work"
mkdir -p "$work"
variants="none --decode-subjects --date-prefix --message-times all"
round=0
while [ $round -lt "$rounds" ]; do
    for variant in $variants; do
        case $variant in
            none) options="" ;;
            all) options="--decode-subjects --date-prefix --message-times" ;;
            *) options=$variant ;;
        esac
        out=$work/out
        rm -rf "$out"
        # shellcheck disable=SC2086
        /usr/bin/time -f %e -a -o "$work/$variant.times" "$program" $options -f "$corpus" -d "$out"
    done
    round=$((round + 1))
done
rm -rf "$work/out"
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
base=$(median "$work/none.times")
printf '%-20s %8s %6s\n' options seconds ratio
for variant in $variants; do
    seconds=$(median "$work/$variant.times")
    printf '%-20s %8s %6s\n' "$variant" "$seconds" "$(echo "$seconds $base" | awk '{ printf "%.3f", $1 / $2 }')"
done
