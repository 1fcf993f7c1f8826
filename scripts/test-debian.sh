#!/bin/sh
# Tries the checkout on another Debian release, in a minimal tree made by mmdebstrap (as root):
#   test-debian.sh SUITE
# For a released suite (bookworm, trixie) it runs the README's two commands there; for unstable
# it builds the package with its tests. Needs the network to Debian's mirror; the tree is
# thrown away afterwards.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
suite=${1:?usage: test-debian.sh SUITE}
[ "$(id -u)" -eq 0 ] || { echo "test-debian.sh: run it as root (mmdebstrap makes the tree)" >&2; exit 1; }
"$root/scripts/install-deps.sh" debian

case $suite in
    unstable | sid)
        options='--aptopt=Acquire::Check-Valid-Until "false"'
        commands='apt-get update -qq && apt-get build-dep -y -qq ./ >/dev/null &&
            dpkg-buildpackage -us -uc -b >/tmp/build.log 2>&1 ||
            { tail -n 80 /tmp/build.log; exit 1; };
            g++ --version | head -n 1; cmake --version | head -n 1;
            grep -E "tests passed|tests failed" /tmp/build.log' ;;
    *)
        options=""
        commands='./scripts/quickstart.sh && ./scripts/test.sh' ;;
esac

source=$(mktemp -d)
trap 'rm -rf "$source"' EXIT
(cd "$root" && git ls-files -z | xargs -0 tar -cf - --no-recursion) | tar -xf - -C "$source"

# The hooks run inside the tree while mmdebstrap has it mounted; /dev/null as the target
# throws it away afterwards.
mmdebstrap --variant=buildd --include=ca-certificates,sudo ${options:+"$options"} \
    --customize-hook="mkdir \"\$1/src\" && cp -a \"$source/.\" \"\$1/src\"" \
    --customize-hook="chroot \"\$1\" env CI=${CI:-} sh -ec 'cd /src && $commands'" \
    "$suite" /dev/null
echo "test-debian.sh: $suite passed"
