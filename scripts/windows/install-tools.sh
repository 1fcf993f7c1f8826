#!/bin/sh
# Installs the cross compiler and wine, when missing. 32-bit programs need wine's i386 half, so
# the i386 architecture is added first; installing it also upgrades host libraries to keep
# i386 and amd64 in step.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${MAILCLEAVE_NO_INSTALL:-}" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    echo "Adding the i386 architecture for wine's 32-bit half" >&2
    $sudo dpkg --add-architecture i386
fi
"$here/../install-deps.sh" windows
