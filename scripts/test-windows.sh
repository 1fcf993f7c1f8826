#!/bin/sh
# Builds the Windows program and runs its tests under wine, with one wine server for the run.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build-windows.sh"
export WINEPREFIX="$root/build-windows/wine" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
# A server left over from an interrupted run would refuse a second one.
wineserver -k 2>/dev/null || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# Creates the prefix on first use; without it the first test can hang.
wine wineboot </dev/null >/dev/null 2>&1
# Under a loaded wine a test process now and then dies on its way out after its tests have
# passed, a different test each time: a test that fails gets a second try, and one that fails
# twice fails the suite.
(cd "$root/build-windows" && ctest -j "$(nproc)" --output-on-failure --repeat until-pass:2)
