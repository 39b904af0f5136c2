#!/usr/bin/env bash
# FTP upload through UploadFile over one connection, side by side with a reference client on the
# same loopback pyftpdlib server, alternating rounds. Last line: "ratio R" (our time divided by
# the reference's, medians of the rounds).
#   bench/ftp_upload.sh files [BUILD_DIR]   2,000 files of 200 KB vs lftp mirror -R --parallel=1
#   bench/ftp_upload.sh big [BUILD_DIR]     one 100 MB file vs curl -T
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-}
build=${2:-$root/build-bench}
case "$mode" in
    files) count=2000; size=204800; rounds=3 ;;
    big) count=1; size=104857600; rounds=9 ;;
    *) echo "usage: $0 files|big [BUILD_DIR]" >&2; exit 2 ;;
esac
bench="$build/bench/ftp_upload_bench"
if [ ! -x "$bench" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOVR_BUILD_APP=OFF -DOVR_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j2 --target ftp_upload_bench >/dev/null
fi

work=$(mktemp -d)
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/files" "$work/root"
/usr/bin/python3 - "$work/files" "$count" "$size" <<'PY'
import os, sys
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(1, count + 1):
    with open(os.path.join(folder, "IMG_%06d.jpg" % i), "wb") as f:
        f.write(os.urandom(size))
PY

/usr/bin/python3 "$root/tests/support/ftp_server.py" --root "$work/root" --user bench \
    --password bench >"$work/port" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/port")
[ -n "$port" ] || { echo "the FTP server did not start" >&2; exit 1; }

# Runs one upload into an empty server folder; prints its wall time in nanoseconds.
timed() {
    find "$work/root" -mindepth 1 -delete
    local s e
    s=$(date +%s%N)
    "$@" >/dev/null
    e=$(date +%s%N)
    local sent
    sent=$(find "$work/root" -type f -size "${size}c" | wc -l)
    [ "$sent" -eq "$count" ] || { echo "only $sent of $count files arrived: $*" >&2; exit 1; }
    echo $(( e - s ))
}
ours() { "$bench" "127.0.0.1:$port" bench bench "$work/files"; }
if [ "$mode" = files ]; then
    reference="lftp mirror -R --parallel=1"
    ref() { lftp -u bench,bench -p "$port" -e "mirror -R --parallel=1 $work/files /; quit" 127.0.0.1; }
else
    reference="curl -T"
    ref() { curl -sS -T "$work/files/IMG_000001.jpg" "ftp://bench:bench@127.0.0.1:$port/"; }
fi

ourTimes=()
refTimes=()
for r in $(seq "$rounds"); do
    ourTimes+=("$(timed ours)")
    refTimes+=("$(timed ref)")
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p" | awk '{printf "%.3f", $1 / 1e9}'; }
ourMedian=$(median "${ourTimes[@]}")
refMedian=$(median "${refTimes[@]}")
echo "$count file(s) of $size bytes, $rounds rounds, loopback pyftpdlib"
echo "UploadFile over one connection: ${ourMedian} s (median; rounds: $(printf '%s ' "${ourTimes[@]}" | awk '{for (i = 1; i <= NF; i++) printf "%.3f ", $i / 1e9}'))"
echo "$reference: ${refMedian} s (median; rounds: $(printf '%s ' "${refTimes[@]}" | awk '{for (i = 1; i <= NF; i++) printf "%.3f ", $i / 1e9}'))"
awk -v a="$ourMedian" -v b="$refMedian" 'BEGIN { printf "ratio %.2f\n", a / b }'
