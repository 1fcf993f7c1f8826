#!/bin/sh
# Installs the Debian packages named, when missing, after saying which (through sudo when not
# root). With MAILCLEAVE_NO_INSTALL set it installs nothing and only names what is missing.
#   install-deps.sh build|test|windows [PACKAGE...]
set -eu
build="cmake g++ make pkg-config libpopt-dev libboost-filesystem-dev"
test="$build libgtest-dev git python3 groff-base valgrind zsh build-essential dpkg-dev
    debhelper lintian man-db fuse fusefat exfat-fuse dosfstools exfatprogs"
windows="g++-mingw-w64-i686-posix mingw-w64-tools cmake make pkg-config wine wine64 wine32:i386
    dpkg-dev xz-utils patch libboost1.74-dev googletest python3 zip unzip"
case ${1:-} in
    build) packages="$build" ;;
    test) packages="$test" ;;
    windows) packages="$windows" ;;
    *) echo "usage: install-deps.sh build|test|windows [PACKAGE...]" >&2; exit 2 ;;
esac
shift
packages="$packages $*"

missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing="$missing $package"
done
[ -z "$missing" ] && exit 0
if [ -n "${MAILCLEAVE_NO_INSTALL:-}" ]; then
    echo "MAILCLEAVE_NO_INSTALL is set; not installing the missing packages:$missing" >&2
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing the missing Debian packages:$missing" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing >/dev/null
