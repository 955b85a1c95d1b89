#!/usr/bin/env bash
# Builds the benchmarks in build-bench/ and runs each, every figure printed
# beside its peer run in the same program or script:
#   table scan against python3-dbfread; NTX build and seeks; a table's open
#   and close, by name and through links; picture load,
#   turn and draw against "gm convert", pictures at the ceiling and a large
#   progressive JPEG read for a preview, a 144-megapixel CMYK JPEG and a
#   24-megapixel photo printed across a page (time and peak memory); rich text
#   read, shown and drawn as it grows to 20,000 format changes, a
#   100,000-letter word, 100,000 paragraphs and 2.5 million characters;
#   prayer-card sheets on letter paper
#   (1, 8 and 32 cards each with a 12-megapixel photo of its own, read from
#   files; time and peak memory; a card with one small picture in a corner
#   and with two in opposite corners: peak memory and PDF size); a
#   register-book page with a 12-megapixel photo over the whole page, beside
#   the eight-card sheet (time and peak memory); 500 merged post cards with a photo each and
#   a 2,000-address list (time and peak memory); a repaint with a
#   12-megapixel background; preview paints of a tent sign; opening a design
#   with a 24-megapixel photo; start to first paint under Xvfb; the address
#   book and the merge selection over 10,000 addresses, their lists read
#   again after another workstation's change (the order brought into step,
#   in its file or kept in memory) beside one read of the table (time and
#   peak memory); a start that
#   brings a release in beside 1, 5 and 10 kept copies of a 2,000-design
#   layouts table, beside one read of such a copy.
# Missing packages (Google Benchmark, GraphicsMagick's command line, PIL,
# dbfread, Xvfb) are installed with apt-get first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

bash "$root/tools/setup.sh" libbenchmark-dev graphicsmagick python3-pil python3-dbfread xvfb \
    xauth
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQF_BUILD_BENCH=ON
fi
cmake --build "$build" -j"$(nproc)" --target bench_table bench_table_ntx bench_table_open bench_image bench_richtext \
    bench_print_sheet bench_repaint bench_tentsign bench_open_design bench_startup \
    bench_postcards bench_addresses bench_upgrade quillfern qf_shipped_data

export QT_QPA_PLATFORM=offscreen
section() { printf '\n== %s\n' "$1"; }

section "Table: full scan of 100,000 records (C, N, D, L, M), beside python3-dbfread"
"$build/bench/table/bench_table"

section "NTX: index build, random seeks, ordered scan"
"$build/bench/table/bench_table_ntx"

section "Table open and close: by name, in other letters, through links to a shared folder"
"$build/bench/table/bench_table_open"

section "Pictures: load, turn and draw, and a preview-size load, beside gm convert"
"$build/bench/image/bench_image"

section "Rich text: a prayer read, written and drawn; growth with format changes and length"
"$build/bench/richtext/bench_richtext"

section "Printing: letter sheets at 600 dpi (a register-book page at 1200 dpi too), photos read from files (each case its own process)"
for cards in 1 8 32; do
    "$build/bench/editor/bench_print_sheet" --benchmark_filter="BM_OwnPhotoCards/$cards/"
done
"$build/bench/editor/bench_print_sheet" --benchmark_filter='BM_PrintSheet'
# A register-book page with a picture over the whole page: the 12-megapixel
# photo as the background (0) and as an ordinary picture (1), and a 400 x 300
# picture stretched over the page (2), at 600 and 1200 dpi; peak memory of the
# order of the eight-card sheet's above.
for run in 0/600 1/600 2/600 0/1200 2/1200; do
    "$build/bench/editor/bench_print_sheet" --benchmark_filter="BM_RegisterBookPage/$run/"
done
for pictures in 1 2; do
    "$build/bench/editor/bench_print_sheet" --benchmark_filter="BM_CornerPictures/$pictures/"
done

section "Post cards: 500 merged cards with a 12-megapixel photo each, and a 2,000-address list (each its own process)"
"$build/bench/postcards/bench_postcards" --benchmark_filter='BM_MergedCards'
"$build/bench/postcards/bench_postcards" --benchmark_filter='BM_AddressList'

section "Repaint of a canvas with a 12-megapixel background"
"$build/bench/editor/bench_repaint"

section "Preview paints of a tent sign with a 12-megapixel photo (the design drawn twice a paint)"
"$build/bench/editor/bench_tentsign"

section "Address book and merge selection over 10,000 addresses"
"$build/bench/addresses/bench_addresses" 10000

section "Release upgrade: a start beside 1, 5 and 10 kept copies of the layouts, beside one read of a copy"
"$build/bench/keeping/bench_upgrade"

section "Opening a design with a 24-megapixel photo, beside reading the photo whole"
"$build/bench/editor/bench_open_design"

section "Start to first paint of the shell, under Xvfb"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
bash "$root/tools/startfolder.sh" "$build" "$folder"
# One X server for the runs, started before the clock: the figure is the
# program's own start.
(cd "$folder" && QT_QPA_PLATFORM=xcb xvfb-run -a bash -c '
    for run in 1 2 3; do
        started=$(date +%s%3N)
        painted=$("$0" | awk "/first_paint_epoch_ms/ {print \$2}")
        echo "run $run: first paint $((painted - started)) ms after launch"
    done' "$build/bench/editor/bench_startup")
