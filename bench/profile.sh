#!/bin/sh
# Where the main thread's instructions go per small message: a Release build with debug
# information, 20,000 small messages of distinct subjects, no writer threads (the main thread
# does everything), counted by callgrind, which needs no hardware counters. Prints the machine's
# load, the instructions per message, and the functions that cost the most, each inclusive
# of what it calls and on its own, per message.
#   bench/profile.sh [MESSAGES] [WORK]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
messages=${1:-20000}
work=${2:-$here/work/profile}
"$root/scripts/install-deps.sh" build valgrind python3
mkdir -p "$work"
cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/build" -j 6 >/dev/null
[ -f "$work/distinct-$messages.mbox" ] ||
    python3 "$here/generate.py" distinct "$messages" "$work/distinct-$messages.mbox"
rm -rf "$work/out" && mkdir "$work/out"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
MAILCLEAVE_WRITERS=0 valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    "$work/build/mailcleave" -f "$work/distinct-$messages.mbox" -d "$work/out" 2>"$work/valgrind.log"
total=$(sed -n 's/^==[0-9]*== Collected : //p' "$work/valgrind.log")
echo "instructions: $total, $((total / messages)) per message"
short='s/std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >/string/g;
       s/std::basic_string_view<char, std::char_traits<char> >/string_view/g'
for mode in yes no; do
    [ $mode = yes ] && echo "inclusive, per message:" || echo "own, per message:"
    callgrind_annotate --inclusive=$mode "$work/callgrind.out" 2>/dev/null |
        sed -n '/^ *[0-9,]* ([ 0-9.]*%) *[^ ]*:/p' | sed "$short" | head -n 25 |
        awk -v n="$messages" '{ count = $1; gsub(",", "", count)
                                sub(/^ *[0-9,]+ +\( *[0-9.]+%\) +/, "")
                                printf "%8.0f %s\n", count / n, substr($0, 1, 150) }'
done
