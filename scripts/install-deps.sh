#!/bin/sh
# Installs the Debian packages named, when missing, after saying which (through sudo when not
# root). With MAILCLEAVE_NO_INSTALL set it installs nothing, names what is missing and fails.
#   install-deps.sh build|test|windows|debian [PACKAGE...]
set -eu
build="cmake g++ make pkg-config libpopt-dev libboost-filesystem-dev libarchive-dev libisal-dev libbz2-dev zlib1g-dev
    liblzma-dev libzstd-dev libicu-dev nettle-dev"
test="$build libgtest-dev git python3 python3-pyte groff-base valgrind zsh build-essential dpkg-dev
    zstd debhelper lintian man-db autopkgtest fuse fusefat exfat-fuse dosfstools exfatprogs"
debian="mmdebstrap git"
windows="g++-mingw-w64-i686-posix mingw-w64-tools cmake make pkg-config wine wine64 wine32:i386
    dpkg-dev xz-utils patch libboost1.74-dev googletest python3 zip unzip libz-mingw-w64-dev
    autoconf automake libtool zstd"
case ${1:-} in
    build) packages="$build" ;;
    test) packages="$test" ;;
    windows) packages="$windows" ;;
    debian) packages="$debian" ;;
    *) echo "usage: install-deps.sh build|test|windows|debian [PACKAGE...]" >&2; exit 2 ;;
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
    echo "MAILCLEAVE_NO_INSTALL is set; install these Debian packages first:$missing" >&2
    exit 1
fi

if [ "$(id -u)" -eq 0 ]; then
    sudo=""
elif command -v sudo >/dev/null; then
    sudo="sudo"
else
    echo "These Debian packages are missing:$missing" >&2
    echo "Install them as root (apt-get install$missing), or run this again as root." >&2
    exit 1
fi
# Another apt may be running (a desktop's automatic updates, a second terminal): wait for it.
# apt-get install waits for dpkg's lock by itself, given a timeout; apt-get update takes the
# lock of the package lists without waiting, so it is tried again while that lock is held.
lock_timeout=1800
update() {
    waited=0
    while ! log=$($sudo env LC_ALL=C apt-get -o DPkg::Lock::Timeout=$lock_timeout update -qq 2>&1); do
        case $log in *"Could not get lock"*) ;; *) printf '%s\n' "$log" >&2; return 1 ;; esac
        if [ "$waited" -ge "$lock_timeout" ]; then printf '%s\n' "$log" >&2; return 1; fi
        [ "$waited" -eq 0 ] && echo "Waiting for another apt to release the package lists" >&2
        sleep 5
        waited=$((waited + 5))
    done
    [ -z "$log" ] || printf '%s\n' "$log" >&2
}
echo "Installing the missing Debian packages:$missing" >&2
update
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=$lock_timeout install -y -qq $missing >/dev/null
