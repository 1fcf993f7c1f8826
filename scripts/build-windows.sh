#!/bin/sh
# Builds build-windows/mailcleave.exe, the 32-bit Windows program, and its unit tests with
# Debian's mingw-w64. The first run installs the cross tools and wine and builds popt and
# Boost.Filesystem from Debian's source packages into build-windows/deps.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/windows/install-tools.sh"
"$root/scripts/windows/build-deps.sh" "$root/build-windows/deps"
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S "$root" -B "$root/build-windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DBUILD_TESTING=ON -DMAILCLEAVE_WERROR=$werror >/dev/null
cmake --build "$root/build-windows" -j "$(nproc)"
