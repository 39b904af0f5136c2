#!/usr/bin/env bash
# Scan of 100,000 unchanged photos against a history of the same names, side by side with
# `find -printf` over the same folder. Last line: "ratio R" (our time / find's time).
#   bench/photo_scan.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
if [ ! -x "$build/bench/scan_bench" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOVR_BUILD_APP=OFF -DOVR_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j2 --target scan_bench >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos" "$work/data"
(cd "$work/photos" && seq -f 'IMG_%06g.jpg' 1 100000 | xargs touch)

runs=7
ours=$("$build/bench/scan_bench" "$work/photos" "$work/data" $runs)
times=()
for _ in $(seq $runs); do
    s=$(date +%s%N)
    find "$work/photos" -name '*.jpg' -printf '%T@ %s %f\n' >/dev/null
    e=$(date +%s%N)
    times+=($(( e - s )))
done
ref=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p" | awk '{printf "%.6f", $1 / 1e9}')
echo "scan of 100000 photos with history: ${ours} s (median of $runs)"
echo "find -printf over the same folder:  ${ref} s (median of $runs)"
awk -v a="$ours" -v b="$ref" 'BEGIN { printf "ratio %.2f\n", a / b }'
