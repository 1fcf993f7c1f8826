#!/bin/sh
# Builds the libFuzzer targets with clang and runs them side by side for a bounded time
# (default 60 seconds) from the committed seed corpus; fails on any finding. A crashing input
# is kept, whole, in build-fuzz/findings/, and its path is printed. Beside them, for the same
# time, mailboxes of colliding subjects from a random seed must split into the same files
# with any number of writers.
#   fuzz.sh [SECONDS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
"$root/scripts/install-deps.sh" build clang libclang-rt-14-dev python3
CXX=clang++ "$root/scripts/build.sh" "$root/build-fuzz" -DMAILCLEAVE_FUZZ=ON -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAILCLEAVE_WERROR=${MAILCLEAVE_WERROR:-OFF} >/dev/null

work=$root/build-fuzz/work
findings=$root/build-fuzz/findings
rm -rf "$work"
mkdir -p "$work" "$findings"
targets="path_syntax unbitstuff sanitize split decode uncompressed archive folder_tree name_template"
for target in $targets; do
    binary=$root/build-fuzz/tests/fuzz/fuzz$(echo "$target" | sed -E 's/(^|_)([a-z])/\U\2/g')
    mkdir "$work/$target"
    cp "$root/tests/fuzz/corpus/$target/"* "$work/$target/"
    # The status is kept whatever the fuzzer ends with (set -e would end the subshell first).
    (status=0
     cd "$work" && "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/$target-" "$work/$target" >"$work/$target.log" 2>&1 ||
        status=$?
     echo "$status" >"$work/$target.status") &
done
(status=0
 python3 "$root/tests/driver/same_names_test.py" "$root/build-fuzz/mailcleave" \
    --seconds "$seconds" >"$work/same_names.log" 2>&1 || status=$?
 echo "$status" >"$work/same_names.status") &
wait

failed=0
for target in $targets; do
    if [ "$(cat "$work/$target.status" 2>/dev/null || echo missing)" != 0 ]; then
        tail -n 40 "$work/$target.log"
        echo "fuzz $target: FINDING, input kept in: $(ls "$findings/$target-"* 2>/dev/null | tr '\n' ' ')"
        failed=1
    else
        echo "fuzz $target: $(grep -E '^Done' "$work/$target.log")"
    fi
done
if [ "$(cat "$work/same_names.status" 2>/dev/null || echo missing)" != 0 ]; then
    tail -n 20 "$work/same_names.log"
    echo "same names: FINDING"
    failed=1
else
    echo "same names: $(tail -n 1 "$work/same_names.log") ($(head -n 1 "$work/same_names.log"))"
fi
exit $failed
