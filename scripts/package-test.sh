#!/bin/sh
# Builds the Debian package from the build directory, unpacks it into a scratch root and
# splits the sample mailbox with the unpacked program.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

(cd "$build" && rm -f mailcleave_*.deb && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
package=$(ls "$build"/mailcleave_*.deb)
depends=$(dpkg-deb -f "$package" Depends)
for library in libpopt0 libboost-filesystem; do
    case $depends in
        *"$library"*) ;;
        *) echo "package does not depend on $library: $depends"; exit 1 ;;
    esac
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$package" "$scratch/root"
for file in usr/bin/mailcleave usr/share/man/man1/mailcleave.1 \
    usr/share/bash-completion/completions/mailcleave; do
    [ -f "$scratch/root/$file" ] || { echo "package lacks $file"; exit 1; }
done

"$scratch/root/usr/bin/mailcleave" -u -f "$root/sample/sample.mbox" -d "$scratch/out"
expected="Lunch_on_Friday_.eml Nightly_backup_OK.eml Nightly_backup_OK0001.eml Re_Lunch_on_Friday_.eml _UTF_8_Q_Gr_C3_BC_C3_9Fe_au.eml no_subject000001.eml"
actual=$(cd "$scratch/out" && LC_ALL=C ls | tr '\n' ' ' | sed 's/ $//')
[ "$actual" = "$expected" ] || { echo "unexpected files: $actual"; exit 1; }
grep -qx '>From the desk of Bob, with love.' "$scratch/out/Re_Lunch_on_Friday_.eml" &&
    { echo "the quoted line was not unbitstuffed"; exit 1; }
grep -qx 'From the desk of Bob, with love.' "$scratch/out/Re_Lunch_on_Friday_.eml"
echo "package $(basename "$package"): depends on $depends; installed program split the sample"
