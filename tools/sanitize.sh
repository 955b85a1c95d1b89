#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/
# (CMake option QF_SANITIZE) and runs the tests there; the first report ends
# the test that made it with a failure.
#   tools/sanitize.sh [ctest arguments]          the whole suite
#   tools/sanitize.sh --quick [ctest arguments]  only the runtime, data and
#       editor-model tests, which need a fraction of the build (what CI runs)
#   --build (after --quick, if given) builds without running the tests
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"
source "$root/tools/phase.sh"
source "$root/tools/slots.sh"
quick=false
if [ "${1:-}" = "--quick" ]; then
    quick=true
    shift
fi
run=true
if [ "${1:-}" = "--build" ]; then
    run=false
    shift
fi

# (A function run for phase does not stop at a failing command by itself.)
configure() {
    bash "$root/tools/setup.sh" || return
    if [ ! -f "$build/CMakeCache.txt" ]; then
        # -O1 with line tables: reports keep their stack lines, and the build
        # takes about two thirds of the time of -O2 -g.
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DQF_SANITIZE=ON
    fi
}
phase "sanitizer set-up" configure
if $quick; then
    mapfile -t targets < <(
        ninja -C "$build" -t targets all |
            sed -n -E 's#^(tests/(runtime/[a-z_/]+|data)/test_[a-z_]+): CXX_EXECUTABLE_LINKER.*#\1#p'
        printf '%s\n' tests/editor/test_editor tests/editor/test_selectionframe \
            tests/editor/test_printing)
    phase "sanitizer build" ninja -C "$build" -j "$(nproc)" "${targets[@]}"
else
    phase "sanitizer build" cmake --build "$build" -j "$(nproc)"
fi
if ! $run; then exit 0; fi

cd "$build"
# The one limit on a test's time, kept in tests/CMakeLists.txt.
timeout=$(sed -n -E 's/^set\(QF_TEST_TIMEOUT ([0-9]+)\)$/\1/p' "$root/tests/CMakeLists.txt")
# Leaks are not looked for: the SANE backends keep memory after sane_exit.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# Programs that were not built (--quick) are left out.
slots "$build" "$(nproc)"
phase "sanitizer tests" env QT_QPA_PLATFORM=offscreen ctest --output-on-failure "${slots[@]}" \
    --timeout "$timeout" -E '_NOT_BUILT$' "$@"
