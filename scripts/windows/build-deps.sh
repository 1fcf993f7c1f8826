#!/bin/sh
# Builds popt and Boost.Filesystem as static libraries for 32-bit Windows from Debian's own
# source packages, once, into a prefix that the cross build then finds:
#   build-deps.sh PREFIX
# The source packages come from the Debian mirror that the machine's apt sources name, with
# the key they name, through lists of our own, so the machine's apt sources stay as they are;
# the rest of its apt configuration (a proxy, say) applies as it is.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$1
host=i686-w64-mingw32
[ -f "$prefix/.complete" ] && exit 0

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
