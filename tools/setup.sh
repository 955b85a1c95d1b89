#!/usr/bin/env bash
# Installs the Debian packages that are missing (those of tools/packages.txt
# and any named as arguments) and configures the build in build/. Safe to run
# again: it installs nothing that is there already.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$root/tools/packages.txt")
wanted+=("$@")
missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    # Another package manager (an unattended upgrade, a second set-up) may
    # hold the lock: wait for it rather than fail.
    apt=(apt-get -o DPkg::Lock::Timeout=600)
    # The package lists have a lock of their own, which that option does not
    # cover: try again while another package manager holds it.
    errors=$(mktemp)
    trap 'rm -f "$errors"' EXIT
    for ((waited = 0; ; waited += 10)); do
        if $sudo "${apt[@]}" update -q 2>"$errors"; then break; fi
        cat "$errors" >&2
        if ((waited >= 600)) || ! grep -q 'Could not get lock' "$errors"; then exit 1; fi
        sleep 10
    done
    DEBIAN_FRONTEND=noninteractive $sudo "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi

# CI builds once and throws the tree away: the same optimisation without
# debug information, which costs a third of the compile time. It builds the
# benchmarks in the same tree, on the libraries it has built anyway, so that
# one that no longer compiles fails CI; it does not run them.
if [ ! -f "$root/build/CMakeCache.txt" ]; then
    if [ "${CI:-}" = true ]; then
        cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DQF_BUILD_BENCH=ON
    else
        cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
fi
