#!/usr/bin/env bash
# Installs the Debian packages that are missing (those of tools/packages.txt,
# any named as arguments, and any named after --optional) and configures the
# build in build/. Safe to run again: it installs nothing that is there
# already. An account that may not install packages (not root, and no sudo
# that lets it without a password) is told which are missing and the command
# that installs them: without an optional one it goes on, without any other
# it stops before it configures anything.
#
#   tools/setup.sh [package...] [--optional package...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

mapfile -t needed < <(grep -v -E '^\s*(#|$)' "$root/tools/packages.txt")
optional=()
while (($#)); do
    if [ "$1" = --optional ]; then
        shift
        optional+=("$@")
        break
    fi
    needed+=("$1")
    shift
done
# One question for all of them; a package dpkg has never heard of is not
# listed at all.
declare -A installed
while IFS=$'\t' read -r status package; do
    if [ "$status" = "install ok installed" ]; then installed[$package]=1; fi
done < <(dpkg-query -W -f='${Status}\t${Package}\n' "${needed[@]}" "${optional[@]}" 2>/dev/null || true)
missing=()
missingOptional=()
for p in "${needed[@]}"; do [ -n "${installed[$p]:-}" ] || missing+=("$p"); done
for p in "${optional[@]}"; do [ -n "${installed[$p]:-}" ] || missingOptional+=("$p"); done
all=("${missing[@]}" "${missingOptional[@]}")
sudo=""
mayInstall=true
if ((${#all[@]})) && [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
    # Asked without a prompt: a sudo that wants a password or refuses this
    # account would otherwise stop the set-up with its own words.
    if ! command -v sudo >/dev/null || ! sudo -n true 2>/dev/null; then mayInstall=false; fi
fi
if ! $mayInstall; then
    why="this account may not install packages (not root, and sudo missing or wanting a password)"
    if ((${#missing[@]})); then
        {
            echo "Quillfern cannot be built: these Debian packages are not installed: ${missing[*]}."
            echo "Nothing was configured or built: $why."
            echo "Whoever administers this computer can install what is missing with:"
            echo "    sudo apt-get install ${all[*]}"
            echo "Then run this command again."
        } >&2
        exit 1
    fi
    {
        echo "Going on without ${missingOptional[*]} (the program can do without them): they are not"
        echo "installed, and $why."
        echo "Whoever administers this computer can install them with:"
        echo "    sudo apt-get install ${missingOptional[*]}"
    } >&2
elif ((${#all[@]})); then
    echo "Installing: ${all[*]}"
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
    DEBIAN_FRONTEND=noninteractive $sudo "${apt[@]}" install -y -q --no-install-recommends "${all[@]}"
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
