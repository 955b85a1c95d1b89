#!/usr/bin/env bash
# Runs bench_table as this tree builds it beside the same bench built on the
# table engine of an earlier commit, turn about, and prints each figure of
# both sides (best and median over the runs, microseconds each):
#   bench/table/before_after.sh REV [runs] [records]   (runs 9, records 100000)
# The earlier side is REV's sources with this tree's table_bench.cpp, so both
# time the same work. Built in Release (-O2), under a temporary folder.
set -euo pipefail
rev=${1:?usage: before_after.sh REV [runs] [records]}
runs=${2:-9}
records=${3:-100000}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() {  # source folder, build folder
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DQF_BUILD_BENCH=ON >/dev/null
    cmake --build "$2" -j 3 --target bench_table >/dev/null
}

mkdir "$work/before"
git -C "$root" archive "$rev" | tar -x -C "$work/before"
cp "$root/bench/table/table_bench.cpp" "$work/before/bench/table/"
build "$work/before" "$work/before-build"
build "$root" "$work/after-build"

export QT_QPA_PLATFORM=offscreen
for ((i = 0; i < runs; ++i)); do
    for side in before after; do
        # "<what>  <s> s  <us> us each  (<n>)": the figure before "us each".
        "$work/$side-build/bench/table/bench_table" "$records" |
            awk -v side="$side" '/ us each /{ n = split($0, w, " "); for (k = 1; k < n; ++k)
                if (w[k + 1] == "us" && w[k + 2] == "each") print side "\t" substr($0, 1, 34) "\t" w[k] }'
    done
done >"$work/figures"

echo "bench_table $records records, $runs runs each, turn about: $rev (before) and this tree (after)"
printf '%-34s %21s %21s %9s\n' "" "before: best, median" "after: best, median" "speed-up"
awk -F'\t' '
    { key = $2; if (!(key in seen)) { seen[key] = 1; order[++n] = key }
      v[$1, key, ++c[$1, key]] = $3 }
    function stat(side, key, which,    m, i, j, t, a) {
        m = c[side, key]; for (i = 1; i <= m; ++i) a[i] = v[side, key, i]
        for (i = 1; i <= m; ++i) for (j = i + 1; j <= m; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return which == "best" ? a[1] : (m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2)
    }
    END { for (k = 1; k <= n; ++k) { key = order[k]
        bm = stat("before", key, "median"); am = stat("after", key, "median")
        printf "%-34s %10.2f %10.2f %10.2f %10.2f %8.2fx\n", key, stat("before", key, "best"), bm,
            stat("after", key, "best"), am, bm / am } }' "$work/figures"
echo "(speed-up: before's median over after's)"
