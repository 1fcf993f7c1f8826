#!/bin/sh
# Builds mailcleave and runs the whole test suite, once as is (with the Debian package built,
# checked with lintian, installed and run) and once under AddressSanitizer and
# UndefinedBehaviorSanitizer; the tests of runs with writer threads once more under
# ThreadSanitizer.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" test

werror=OFF
[ "${CI:-}" = true ] && werror=ON

"$root/scripts/build.sh" "$root/build" -DBUILD_TESTING=ON -DMAILCLEAVE_WERROR=$werror
(cd "$root/build" && ctest -j "$(nproc)" --output-on-failure)
"$root/scripts/package-test.sh"

"$root/scripts/build.sh" "$root/build-sanitize" -DBUILD_TESTING=ON -DMAILCLEAVE_WERROR=$werror \
    -DMAILCLEAVE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd "$root/build-sanitize" && ctest -j "$(nproc)" --output-on-failure)

"$root/scripts/build.sh" "$root/build-tsan" -DBUILD_TESTING=ON -DMAILCLEAVE_WERROR=$werror \
    -DMAILCLEAVE_TSAN=ON -DCMAKE_BUILD_TYPE=Debug
# A failed run ends without joining a thread that decodes standard input, which may be
# blocked in a read that never returns: such a thread is no leak.
(cd "$root/build-tsan" && TSAN_OPTIONS="halt_on_error=1 report_thread_leaks=0" ctest -j "$(nproc)" --output-on-failure \
    -R 'WriterPool|CommitOrder|ReadAhead|CompressedMailboxes|Split[.]|StoreSplitter|Fault[.]|Progress|MailStores|NameOptions|Labels[.]|TakeoutExports|NameTemplates|Update[.]|Duplicates[.]|ManifestRun[.]|KeepGoing[.]')
