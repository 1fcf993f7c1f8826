#!/bin/sh
# Builds popt, Boost.Filesystem, bzip2, liblzma, libzstd, libarchive, nettle and ICU's common and i18n
# libraries as static libraries for 32-bit Windows from Debian's own source packages (zlib is
# Debian's libz-mingw-w64-dev), once, into a prefix that the cross build then finds:
#   build-deps.sh PREFIX
# The source packages come from the Debian mirror that the machine's apt sources name, with
# the key they name, through lists of our own, so the machine's apt sources stay as they are;
# the rest of its apt configuration (a proxy, say) applies as it is.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$1
host=i686-w64-mingw32
# The marker names what the prefix holds, so that a prefix of fewer libraries is built anew.
marker=$prefix/.complete-popt-boost-archive-icu-zones-translit-nettle
[ -f "$marker" ] && exit 0

work=$prefix/src
rm -rf "$prefix"
mkdir -p "$work/apt/lists/partial" "$prefix/lib/pkgconfig" "$prefix/include"

# The first entry of a Debian release (not its security or updates suites) in the order apt
# reads them, one-line lists and deb822 files alike, as a deb822 entry for bookworm's sources.
eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
releases=" bullseye bookworm trixie forky sid oldoldstable oldstable stable testing unstable "
# shellcheck disable=SC2154 # list and parts come from apt-config
for file in "$list" "$parts"*.list "$parts"*.sources; do
    [ -f "$file" ] || continue
    case $file in *.sources) format=deb822 ;; *) format=line ;; esac
    awk -v format=$format -v releases="$releases" '
        function entry(uri, key) {
            print "Types: deb-src\nURIs: " uri "\nSuites: bookworm\nComponents: main"
            if (key != "") print "Signed-By: " key
            found = 1
            exit
        }
        function debian(suites,    n, i, names) {
            n = split(suites, names, " ")
            for (i = 1; i <= n; i++) if (index(releases, " " names[i] " ")) return 1
            return 0
        }
        format == "line" {
            sub(/#.*/, "")
            if ($1 != "deb" && $1 != "deb-src") next
            key = ""; field = 2
            if ($2 ~ /^\[/) {
                for (; field <= NF; field++) {
                    if ($field ~ /^\[?signed-by=/) { key = $field; sub(/^\[?signed-by=/, "", key); sub(/\]$/, "", key) }
                    if ($field ~ /\]$/) { field++; break }
                }
            }
            if (debian($(field + 1)) && index(" " $0 " ", " main ")) entry($field, key)
        }
        format == "deb822" && /^[ \t]*$/ { stanza() ; next }
        format == "deb822" && /^#/ { next }
        format == "deb822" && /^[ \t]/ { if (name == "signed-by") value[name] = value[name] "\n" $0; next }
        format == "deb822" {
            name = tolower($0); sub(/:.*/, "", name)
            text = $0; sub(/^[^:]*:[ \t]*/, "", text); value[name] = text
        }
        function stanza(    uris) {
            if (value["types"] != "" && tolower(value["enabled"]) != "no" && debian(value["suites"]) &&
                index(" " value["components"] " ", " main ")) {
                split(value["uris"], uris, " ")
                entry(uris[1], value["signed-by"])
            }
            delete value
        }
        END { if (format == "deb822" && !found) stanza() }
    ' "$file" >"$work/apt/debian.sources"
    [ -s "$work/apt/debian.sources" ] && break
done
if [ ! -s "$work/apt/debian.sources" ]; then
    echo "No Debian mirror in the apt sources ($list, $parts): add the one you use, then run this again." >&2
    exit 1
fi
apt="-o Dir::Etc::SourceList=$work/apt/debian.sources -o Dir::Etc::SourceParts=/nonexistent
    -o Dir::State::Lists=$work/apt/lists -o Dir::Cache=$work/apt/cache -o DPkg::Lock::Timeout=1800"
mkdir -p "$work/apt/cache/archives/partial"
# shellcheck disable=SC2086
apt-get $apt update -qq
cd "$work"
# shellcheck disable=SC2086
apt-get $apt source --download-only -qq popt boost1.74 bzip2 xz-utils libzstd libarchive icu nettle \
    >/dev/null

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

# The libraries of compressed mailboxes: only the libraries, no programs, tests or manuals.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:/usr/$host/lib/pkgconfig"
static="--host=$host --prefix=$prefix --enable-static --disable-shared"
failed() { tail -n 30 "$1"; exit 1; }

# bzip2: its Makefile knows no cross build; the library is seven C files.
dpkg-source -x --no-check bzip2_*.dsc bzip2 >/dev/null
(cd bzip2 && for file in blocksort huffman crctable randtable compress decompress bzlib; do
    $host-gcc -O2 -D_FILE_OFFSET_BITS=64 -c $file.c -o $file.o || exit 1
done && $host-ar rcs "$prefix/lib/libbz2.a" ./*.o && cp bzlib.h "$prefix/include/") || exit 1

dpkg-source -x --no-check xz-utils_*.dsc xz >/dev/null
# shellcheck disable=SC2086
(cd xz && ./configure $static --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo \
    --disable-lzma-links --disable-scripts --disable-doc --disable-nls >configure.log 2>&1 &&
    make -C src/liblzma -j "$(nproc)" >make.log 2>&1 && make -C src/liblzma install >install.log 2>&1) ||
    failed xz/make.log

# nettle: its hashes only (SHA-256 of the message files); without the public-key part, which
# would need GMP.
dpkg-source -x --no-check nettle_*.dsc nettle >/dev/null
# shellcheck disable=SC2086
(cd nettle && ./configure $static --disable-public-key --disable-documentation --disable-openssl \
    >configure.log 2>&1 && make -j "$(nproc)" libnettle.a >make.log 2>&1 &&
    make install-headers install-static install-pkgconfig >install.log 2>&1) ||
    failed nettle/make.log

dpkg-source -x --no-check libzstd_*.dsc zstd >/dev/null
(cd zstd/lib && make -j "$(nproc)" libzstd.a CC=$host-gcc AR=$host-ar ZSTD_LEGACY_SUPPORT=0 \
    >make.log 2>&1 && cp libzstd.a "$prefix/lib/" && cp zstd.h zstd_errors.h zdict.h "$prefix/include/") ||
    failed zstd/lib/make.log

# libarchive: Debian's patches touch configure.ac, so configure is made anew. A small patch
# takes its own paths (which the program never hands it) through the wide functions only.
# LIBARCHIVE_STATIC: its functions are not marked for export, so the program exports none.
dpkg-source -x --no-check libarchive_*.dsc libarchive >/dev/null
# shellcheck disable=SC2086
(cd libarchive && patch -p1 <"$root/scripts/windows/libarchive-win32.patch" >/dev/null &&
    autoreconf -fi >autoreconf.log 2>&1 &&
    ./configure $static CPPFLAGS="-I$prefix/include -DLIBARCHIVE_STATIC" LDFLAGS="-L$prefix/lib" \
        --disable-bsdtar --disable-bsdcpio --disable-bsdcat --disable-acl --disable-xattr \
        --without-xml2 --without-expat --without-openssl --without-nettle --without-lz4 \
        --without-lzo2 --without-cng --without-iconv --without-libb2 --without-mbedtls \
        >configure.log 2>&1 && make -j "$(nproc)" libarchive.la >make.log 2>&1 &&
    make install-libLTLIBRARIES install-includeHEADERS install-pkgconfigDATA >install.log 2>&1) ||
    failed libarchive/make.log

# ICU, for charsets, character categories and normalization (its common library) and the
# time zones of every year (its i18n library). Its data tools must run here, so a native build
# of them comes first; then the cross build of the libraries, with the data cut down to the
# converters of the charsets that mail uses and the zone tables, and linked in. (ICU's own
# static data library is not used: "make install" leaves a stub in its place.)
dpkg-source -x --no-check icu_*.dsc icu >/dev/null
icuOptions="--disable-tests --disable-samples --disable-extras --disable-icuio --disable-layoutex"
mkdir -p icu-native/lib icu-native/bin icu-cross/lib icu-cross/bin icu-data
# shellcheck disable=SC2086
(cd icu-native && CC=gcc CXX=g++ ../icu/source/configure $icuOptions >configure.log 2>&1 &&
    make config/icucross.mk config/icucross.inc >make.log 2>&1 &&
    for dir in stubdata common i18n tools/toolutil tools/icupkg tools/genccode; do
        make -j "$(nproc)" -C $dir >>make.log 2>&1 || exit 1
    done) || { tail -n 30 icu-native/*.log; exit 1; }
# shellcheck disable=SC2086
# Without file access ICU reads its data only from the program, and takes no path through an
# ANSI function.
icuFlags="-DU_STATIC_IMPLEMENTATION -DUCONFIG_NO_FILE_IO=1"
(cd icu-cross && CC=$host-gcc-posix CXX=$host-g++-posix CPPFLAGS="$icuFlags" \
    ../icu/source/configure --host=$host --with-cross-build="$work/icu-native" \
        --with-data-packaging=static --enable-static --disable-shared --disable-tools $icuOptions \
        >configure.log 2>&1 &&
    make -j "$(nproc)" -C stubdata >make.log 2>&1 && make -j "$(nproc)" -C common >>make.log 2>&1 &&
    make -j "$(nproc)" -C i18n >>make.log 2>&1) ||
    { tail -n 30 icu-cross/*.log; exit 1; }
icuTools="env LD_LIBRARY_PATH=$work/icu-native/lib $work/icu-native/bin"
icuData=$(echo icu/source/data/in/icudt*l.dat)
icuName=$(basename "$icuData" l.dat)
sed "/^#/d" "$root/scripts/windows/icu-data.txt" >icu-data/keep.txt
$icuTools/icupkg -l "$icuData" | grep -v -x -F -f "$work/icu-data/keep.txt" >icu-data/remove.txt
# The break rules' table names rules of words and lines too, which names never need.
$icuTools/icupkg --ignore-deps -r icu-data/remove.txt "$icuData" "icu-data/$(basename "$icuData")"
$icuTools/genccode -q -a gcc-cygwin -e "$icuName" -d icu-data "icu-data/$(basename "$icuData")"
$host-gcc-posix -c -o icu-data/data.o icu-data/*.S
$host-ar rcs "$prefix/lib/libsicudt.a" icu-data/data.o
cp icu-cross/lib/libsicuuc.a icu-cross/lib/libsicuin.a "$prefix/lib/"
cp -r icu/source/common/unicode "$prefix/include/"
cp icu/source/i18n/unicode/*.h "$prefix/include/unicode/"
cat >"$prefix/lib/pkgconfig/icu-uc.pc" <<PC
Name: icu-uc
Description: ICU's common library, static, with the data of mail's charsets
Version: $(echo "$icuName" | tr -dc 0-9)
Cflags: -I$prefix/include $icuFlags
Libs: -L$prefix/lib -lsicuuc -lsicudt
PC
cat >"$prefix/lib/pkgconfig/icu-i18n.pc" <<PC
Name: icu-i18n
Description: ICU's i18n library, static, for the rules of time zones
Version: $(echo "$icuName" | tr -dc 0-9)
Requires: icu-uc
Libs: -L$prefix/lib -lsicuin
PC
rm -rf "$work/icu" "$work/icu-native" "$work/icu-cross" "$work/icu-data"

rm -rf "$work/boost-source" "$work/boost-objects" "$work/popt" "$work/bzip2" "$work/xz" \
    "$work/zstd" "$work/libarchive" "$work/nettle"
touch "$marker"
