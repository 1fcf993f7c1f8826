#!/bin/sh
# Installs the Debian packages that building and testing mailcleave needs, when missing.
set -eu

packages="cmake g++ make pkg-config libpopt-dev libboost-filesystem-dev libgtest-dev git python3
    groff-base dpkg-dev valgrind $*"
missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing="$missing $package"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing >/dev/null
