#!/bin/sh
# The whole benchmark in one command: installs the peers, builds mailcleave (Release), the
# floor and the limit, generates the corpora (once, into bench/corpus/), prints the report and
# draws it into bench/work/chart.svg.
#   bench/run.sh [--quick] [--rounds N] [--only NAME,...] [--tmpfs | --out-dir DIR]
#                [--baseline MAILCLEAVE]
# --tmpfs writes the files to a tmpfs that the script mounts (as root), where creating a file
# is cheap and the program's own work shows.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
"$root/scripts/install-deps.sh" build git procmail gcc time python3-matplotlib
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
python3 "$here/run.py" "$root/build-release/mailcleave" "$here/work/floor" "$here/work/limit" \
    --chart "$here/work/chart.svg" "$@"
