#!/bin/sh
# The whole benchmark in one command: installs the peers, builds mailcleave (Release) and the
# floor, generates the corpora (once, into bench/corpus/) and prints the report.
#   bench/run.sh [--quick] [--rounds N] [--only NAME,...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
"$root/scripts/install-deps.sh" procmail gcc time
"$root/scripts/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
mkdir -p "$here/work"
gcc -O2 -o "$here/work/floor" "$here/floor.c"
python3 "$here/run.py" "$root/build-release/mailcleave" "$here/work/floor" "$@"
