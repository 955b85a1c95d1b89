#!/usr/bin/env bash
# Prepares a start folder from a build: the shipped data files are copied in
# once, so the user's data is never overwritten; the help file, the manual
# and the quick-help texts are brought up to date; the picture folder assets/
# is made.
#
#   tools/startfolder.sh <build folder> <start folder>
set -euo pipefail
build=$1
folder=$2
shipped="$build/share"

mkdir -p "$folder/assets"
if [ -d "$shipped" ]; then
    cp -r -n "$shipped/." "$folder/"
    for f in qf_help.chm qf_manual.pdf; do
        if [ -f "$shipped/$f" ]; then cp "$shipped/$f" "$folder/$f"; fi
    done
    if [ -d "$shipped/qhfiles" ]; then cp -r "$shipped/qhfiles/." "$folder/qhfiles/"; fi
fi
