#!/bin/sh
# The program is a proper Windows executable: it reads the wide command line and takes no
# path through an ANSI function, its manifest
# asks for no elevation (so no VirtualStore), names the systems it knows and long paths, it
# carries a version resource of the project's version, it exports no function of the static
# libraries it carries, and it is stripped.
#   exe_test.sh MAILCLEAVE.EXE VERSION
set -eu
exe=$1
version=$2
fail() { echo "$1"; exit 1; }
imports=$(i686-w64-mingw32-objdump -p "$exe")
printf '%s\n' "$imports" | grep -q '__wgetmainargs' || fail "no wide command line"
# No function that takes a path in the ANSI code page, which cannot hold every name.
for ansi in CreateFileA GetFileAttributesA GetFileAttributesExA CreateDirectoryA DeleteFileA \
    FindFirstFileA FindFirstFileExA GetFullPathNameA CreateHardLinkA MoveFileA MoveFileExA; do
    printf '%s\n' "$imports" | grep -qw "$ansi" && fail "imports $ansi"
done
exports=$(printf '%s\n' "$imports" | grep -c '^\s*\[ *[0-9]*\] [A-Za-z_]' || true)
printf '%s\n' "$imports" | grep -q 'Export Address Table' && fail "exports $exports functions"
manifest=$(strings -n 8 "$exe")
for word in 'level="asInvoker"' '<longPathAware' '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' \
    '35138b9a-5d96-4fbd-8e2d-a2440225f93a'; do
    printf '%s\n' "$manifest" | grep -q -- "$word" || fail "the manifest lacks $word"
done
resources=$(strings -n 4 -e l "$exe")
for word in FileDescription ProductName mailcleave mailcleave.exe LegalCopyright "$version"; do
    printf '%s\n' "$resources" | grep -qx -- "$word" || fail "the version resource lacks $word"
done
i686-w64-mingw32-objdump -h "$exe" | grep -q '\.debug' && fail "not stripped"
i686-w64-mingw32-nm "$exe" 2>&1 | grep -q "no symbols" || fail "symbols left"
echo "wide command line, manifest and version $version, stripped ($(wc -c <"$exe") bytes)"
