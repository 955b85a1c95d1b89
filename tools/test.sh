#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/tools/setup.sh"
cmake --build "$root/build" -j "$(nproc)"
cd "$root/build"
# The one limit on a test's time, kept in tests/CMakeLists.txt.
timeout=$(sed -n -E 's/^set\(QF_TEST_TIMEOUT ([0-9]+)\)$/\1/p' "$root/tests/CMakeLists.txt")
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout "$timeout"
