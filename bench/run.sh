#!/bin/sh
# The whole benchmark in one command: installs the peers, builds mailcleave (Release), the
# floor and the limit, generates the corpora (once, into bench/corpus/), prints the report
# (also kept in bench/work/report.md) and draws it into bench/work/chart.svg.
#   bench/run.sh [--tmpfs | --out-dir DIR] [--quick] [--rounds N] [--only NAME,...]
#                [--baseline MAILCLEAVE]
# --tmpfs writes the files to a tmpfs that the script mounts (as root), where creating a file
# is cheap and the program's own work shows.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
"$root/scripts/install-deps.sh" build git procmail gcc time python3 python3-matplotlib
"$root/scripts/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
mkdir -p "$here/work"
gcc -O2 -o "$here/work/floor" "$here/floor.c"
gcc -O2 -o "$here/work/limit" "$here/limit.c"

if [ "${1:-}" = --tmpfs ]; then
    shift
    mkdir -p "$here/work/tmpfs"
    mountpoint -q "$here/work/tmpfs" || mount -t tmpfs -o size=8g tmpfs "$here/work/tmpfs"
    set -- --out-dir "$here/work/tmpfs" "$@"
fi
# Debian's python3, which has matplotlib, whatever other python3 comes first on PATH.
/usr/bin/python3 "$here/run.py" "$root/build-release/mailcleave" "$here/work/floor" \
    "$here/work/limit" "$@" >"$here/work/report.md"
cat "$here/work/report.md"
/usr/bin/python3 "$here/chart.py" "$here/work/report.md" "$here/work/chart.svg"
