#!/bin/sh
# Installs the cross compiler and wine (with the i386 architecture, which 32-bit programs need),
# when missing. Installing wine32 also upgrades host libraries to keep i386 and amd64 in step.
set -eu
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
if [ "${MAILCLEAVE_NO_INSTALL:-}" != "" ]; then exit 0; fi

packages="g++-mingw-w64-i686-posix mingw-w64-tools cmake make pkg-config wine wine64 wine32:i386
    dpkg-dev xz-utils libboost1.74-dev googletest zip unzip"
missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing="$missing $package"
done
[ -z "$missing" ] && exit 0

echo "Installing for the Windows build:$missing" >&2
dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing >/dev/null
