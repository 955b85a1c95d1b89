#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/phase.sh"
source "$root/tools/slots.sh"

phase set-up bash "$root/tools/setup.sh"
phase build cmake --build "$root/build" -j "$(nproc)"
cd "$root/build"
# The one limit on a test's time, kept in tests/CMakeLists.txt.
timeout=$(sed -n -E 's/^set\(QF_TEST_TIMEOUT ([0-9]+)\)$/\1/p' "$root/tests/CMakeLists.txt")
status=0
# Most of the suite's time is tests waiting (on their child runs, locks,
# the disk, bounded waits), not computing: on a machine of fewer than four
# cores two share a core, so that a heavy test does not run alone.
cores=$(nproc)
((cores >= 4)) || cores=4
slots "$root/build" "$cores"
phase suite env QT_QPA_PLATFORM=offscreen ctest --output-on-failure "${slots[@]}" --timeout "$timeout" ||
    status=$?
# ctest names the tests that were skipped but not why: each one's reason.
awk '/^[0-9]+\/[0-9]+ Test: /{name=$3} /: Skipped$/{getline why; print "Skipped " name ": " why}' \
    Testing/Temporary/LastTest.log
exit "$status"
