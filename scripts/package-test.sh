#!/bin/sh
# Builds the Debian package from the source package in debian/ with dpkg-buildpackage, in a
# copy of the tree, checks it with lintian, and builds it again in another directory (without
# its tests), which must give the same bytes. Then installs it: for real with dpkg -i when
# CI=true (CI machines are thrown away afterwards), else unpacked into a scratch root; runs the
# installed program on the sample mailbox, checks the man page, runs the autopkgtests (CI
# only: they install the package), and removes it again.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# build DIR [DEB_BUILD_OPTIONS]: builds a copy of the tree in DIR/mailcleave.
build() {
    mkdir -p "$1/mailcleave"
    (cd "$root" && tar --exclude=./.git --exclude='./build*' --exclude=./out \
        --exclude=./bench/corpus --exclude=./bench/work --exclude=./debian/.debhelper \
        --exclude='./obj-*' -cf - .) | tar -xf - -C "$1/mailcleave"
    (cd "$1/mailcleave" && DEB_BUILD_OPTIONS=${2:-} dpkg-buildpackage -us -uc -b >"$1/build.log" 2>&1) ||
        { tail -n 60 "$1/build.log"; exit 1; }
}
build "$scratch"
package=$(ls "$scratch"/mailcleave_*.deb)
build "$scratch/again" nocheck
cmp "$package" "$scratch/again/$(basename "$package")" ||
    { echo "two builds differ: the package is not reproducible"; exit 1; }

lintian -I -E --pedantic --fail-on error,warning "$package" >"$scratch/lintian.log" 2>&1 ||
    { cat "$scratch/lintian.log"; echo "lintian: errors or warnings"; exit 1; }
tags=$(sed -n 's/^\([A-Z]\): mailcleave: \([^ ]*\).*/\1 \2/p' "$scratch/lintian.log" | sort -u |
    tr '\n' ',' | sed 's/,$//')

if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
    dpkg -i "$package" >/dev/null
    trap 'dpkg -r mailcleave >/dev/null; rm -rf "$scratch"' EXIT
    prefix=""
    [ "$(man -w mailcleave)" = /usr/share/man/man1/mailcleave.1.gz ] || { echo "man -w: no page"; exit 1; }
    installed="installed with dpkg -i"
else
    dpkg-deb -x "$package" "$scratch/root"
    prefix=$scratch/root
    installed="unpacked"
fi
for file in usr/bin/mailcleave usr/share/man/man1/mailcleave.1.gz \
    usr/share/bash-completion/completions/mailcleave usr/share/zsh/vendor-completions/_mailcleave \
    usr/share/doc/mailcleave/copyright usr/share/doc/mailcleave/changelog.gz; do
    [ -f "$prefix/$file" ] || { echo "package lacks /$file"; exit 1; }
done
ls "$prefix"/usr/share/doc/mailcleave/README.md* >/dev/null || { echo "package lacks the README"; exit 1; }

"$prefix/usr/bin/mailcleave" -u -f "$root/sample/sample.mbox" -d "$scratch/out"
expected="Lunch_on_Friday_.eml Nightly_backup_OK.eml Nightly_backup_OK0001.eml Re_Lunch_on_Friday_.eml _UTF_8_Q_Gr_C3_BC_C3_9Fe_au.eml no_subject000001.eml"
actual=$(cd "$scratch/out" && LC_ALL=C ls | tr '\n' ' ' | sed 's/ $//')
[ "$actual" = "$expected" ] || { echo "unexpected files: $actual"; exit 1; }
grep -qx '>From the desk of Bob, with love.' "$scratch/out/Re_Lunch_on_Friday_.eml" &&
    { echo "the quoted line was not unbitstuffed"; exit 1; }
grep -qx 'From the desk of Bob, with love.' "$scratch/out/Re_Lunch_on_Friday_.eml"

autopkgtests="not run (they install the package: CI only)"
if [ -z "$prefix" ]; then
    autopkgtest "$package" "$scratch/mailcleave" -- null >"$scratch/autopkgtest.log" 2>&1 ||
        { tail -n 40 "$scratch/autopkgtest.log"; echo "autopkgtest failed"; exit 1; }
    autopkgtests="pass"
fi
echo "package $(basename "$package"): lintian passes (tags left: ${tags:-none}); two builds are identical; $installed, it split the sample; autopkgtests $autopkgtests"
