#!/bin/sh
# Installs what is missing, builds mailcleave and splits a mailbox into a new directory:
#   quickstart.sh [MBOX-FILE [MAILCLEAVE-OPTIONS...]]
# Without a mailbox it splits the bundled sample, undoing its ">From " quoting.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" build
"$root/scripts/build.sh" "$root/build" -DBUILD_TESTING=OFF >/dev/null

if [ $# -gt 0 ]; then
    mailbox=$1
    shift
else
    mailbox=$root/sample/sample.mbox
    set -- -u
fi
mkdir -p "$root/out"
dest=$(mktemp -d "$root/out/$(basename "$mailbox" .mbox).XXXXXX")
"$root/build/mailcleave" "$@" -f "$mailbox" -d "$dest"
echo "Split $mailbox into $dest:"
ls -1 "$dest"
