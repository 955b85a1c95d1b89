#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and gives each a
# short run on its seeds, so that they keep building and do not fail at
# once; then, when QF_SHARE_LAYOUTS asks, a search of the share layouts of
# tests/keeping. Argument: seconds per target (default 5), or --build to
# build the targets without running them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds=${1:-5}
source "$root/tools/phase.sh"

# (A function run for phase does not stop at a failing command by itself.)
configure() {
    bash "$root/tools/setup.sh" || return
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_CXX_COMPILER=clang++ -DQF_BUILD_FUZZ=ON -DQF_BUILD_TESTS=OFF
    fi
}
phase "fuzz set-up" configure
declare -A folder=([fuzz_image]=image [fuzz_richtext]=richtext [fuzz_table]=table
    [fuzz_table_ntx]=table_ntx [fuzz_util_files]=util_files [fuzz_util_settings]=util_settings)
targets=(fuzz_image fuzz_richtext fuzz_table fuzz_table_ntx fuzz_util_files fuzz_util_settings)
phase "fuzz build" cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
if [ "$seconds" = --build ]; then exit 0; fi

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
# (A function run for phase does not stop at a failing command by itself.)
runs() {
    local t seeds dict d
    for t in "${targets[@]}"; do
        mkdir -p "$corpus/$t" || return
        seeds=()
        if [ -d "$root/fuzz/${folder[$t]}/seeds" ]; then seeds=("$root/fuzz/${folder[$t]}/seeds"); fi
        # A dictionary of the format's names, where the target has one.
        dict=()
        for d in "$root/fuzz/${folder[$t]}"/*.dict; do
            if [ -f "$d" ]; then dict=("-dict=$d"); fi
        done
        echo "== $t: ${seconds}s"
        (cd "$corpus" && QT_QPA_PLATFORM=offscreen "$build/fuzz/${folder[$t]}/$t" \
            -max_total_time="$seconds" -print_final_stats=1 "${dict[@]}" "$corpus/$t" "${seeds[@]}") ||
            return
    done
}
phase "fuzz runs" runs

# The share layouts: laid out from seeds, a member's hand between the
# steps, the kernel asked as that member (tests/keeping/sharelayout.h).
# They make other users' folders, so need root, and run in the main build
# tree. The suite runs seeds 1 to 64 and a few beyond; a search from other
# seeds runs only when asked, with QF_SHARE_LAYOUTS="<first seed> <count>
# [<seconds>]" (count 0: as many as the seconds allow), for it takes about a
# second of the computer's time a layout. QF_SHARE_LAYOUTS_REDUCED=1 reduces each layout that shows a
# fault.
if [ -z "${QF_SHARE_LAYOUTS:-}" ]; then
    exit 0
fi
if [ "$(id -u)" != 0 ] || [ ! -f "$root/build/build.ninja" ]; then
    echo "== share layouts: skipped (needs root and the build tree build/)"
    exit 0
fi
cmake --build "$root/build" --target test_keeping_sharelayouts
echo "== share layouts: $QF_SHARE_LAYOUTS"
QT_QPA_PLATFORM=offscreen \
    "$root/build/tests/keeping/test_keeping_sharelayouts" --gtest_filter=ShareLayoutSearch.Seeds
