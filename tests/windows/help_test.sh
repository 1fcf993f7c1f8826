#!/bin/sh
# The Windows program prints the same help as the Linux one, each line ended by CR LF:
#   help_test.sh MAILCLEAVE.EXE EXPECTED-HELP
set -eu
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
status=0
wine "$1" -h >"$actual" </dev/null || status=$?
[ "$status" -eq 0 ] || { echo "status $status"; exit 1; }
expected_crlf=$(sed 's/$/\r/' "$2" | od -An -c)
if [ "$(od -An -c <"$actual")" != "$expected_crlf" ]; then
    echo "the help differs:"
    diff "$2" "$actual" | head -20
    exit 1
fi
