#!/bin/sh
# Builds the libFuzzer targets with clang and runs each one for a bounded time
# (default 60 seconds) from the committed seed corpus; fails on any finding.
#   fuzz.sh [SECONDS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
"$root/scripts/install-deps.sh" clang libclang-rt-14-dev
CXX=clang++ "$root/scripts/build.sh" "$root/build-fuzz" -DMAILCLEAVE_FUZZ=ON -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAILCLEAVE_WERROR=${MAILCLEAVE_WERROR:-OFF} >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in path_syntax unbitstuff sanitize split; do
    binary=$root/build-fuzz/tests/fuzz/fuzz$(echo "$target" | sed -E 's/(^|_)([a-z])/\U\2/g')
    mkdir "$work/$target"
    cp "$root/tests/fuzz/corpus/$target/"* "$work/$target/"
    if ! (cd "$work" && "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            "$work/$target" >"$work/$target.log" 2>&1); then
        tail -n 40 "$work/$target.log"
        echo "fuzz $target: FINDING (the input is in the log above)"
        exit 1
    fi
    echo "fuzz $target: $(grep -E '^Done' "$work/$target.log")"
done
