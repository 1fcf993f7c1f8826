#!/bin/sh
# Builds popt and Boost.Filesystem as static libraries for 32-bit Windows from Debian's own
# source packages, once, into a prefix that the cross build then finds:
#   build-deps.sh PREFIX
# The source packages are fetched through an apt configuration of our own, so the machine's
# apt sources stay as they are.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$1
host=i686-w64-mingw32
[ -f "$prefix/.complete" ] && exit 0

work=$prefix/src
rm -rf "$prefix"
mkdir -p "$work/apt/lists/partial" "$prefix/lib/pkgconfig" "$prefix/include"
cat >"$work/apt/sources.list" <<SOURCES
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
SOURCES
apt="-o Dir::Etc::SourceList=$work/apt/sources.list -o Dir::Etc::SourceParts=/nonexistent
    -o Dir::State::Lists=$work/apt/lists -o Dir::Cache=$work/apt/cache"
mkdir -p "$work/apt/cache/archives/partial"
# shellcheck disable=SC2086
apt-get $apt update -qq
cd "$work"
# shellcheck disable=SC2086
apt-get $apt source --download-only -qq popt boost1.74 >/dev/null

# popt: its configure knows the target; a small patch guards what Windows lacks.
dpkg-source -x --no-check popt_*.dsc popt >/dev/null
(cd popt && patch -p1 <"$root/scripts/windows/popt-win32.patch" >/dev/null &&
    ./configure --host=$host --prefix="$prefix" --enable-static --disable-shared --disable-nls \
        >configure.log 2>&1 && make -j "$(nproc)" >make.log 2>&1 && make install >install.log 2>&1) ||
    { tail -n 30 popt/*.log; exit 1; }

# Boost.Filesystem: only the library's own sources, compiled against Debian's headers, which are
# those of the same source package. The headers are reached through a directory holding only a
# link, so that no other host header can slip into the cross build.
mkdir -p boost-source
tar -xf boost1.74_*.orig.tar.* -C boost-source --strip-components=1 --wildcards '*/libs/filesystem/src/*'
mkdir -p "$work/boost-headers"
ln -sfn /usr/include/boost "$work/boost-headers/boost"
mkdir -p "$work/boost-objects"
for source in boost-source/libs/filesystem/src/*.cpp; do
    $host-g++-posix -std=c++17 -O2 -DNDEBUG -DBOOST_FILESYSTEM_SOURCE -DBOOST_FILESYSTEM_STATIC_LINK=1 \
        -DBOOST_ALL_NO_LIB -I"$work/boost-headers" -c "$source" \
        -o "$work/boost-objects/$(basename "$source" .cpp).o"
done
$host-ar rcs "$prefix/lib/libboost_filesystem.a" "$work"/boost-objects/*.o
ln -sfn /usr/include/boost "$prefix/include/boost"
rm -rf "$work/boost-source" "$work/boost-objects" "$work/popt"
touch "$prefix/.complete"
