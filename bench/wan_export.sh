#!/usr/bin/env bash
# A first export over an emulated wide-area link, side by side with lftp in one run: two network
# namespaces joined by a user-space delay line (shared/tools/wan/wan-link.sh), the FTP server in
# one, the clients in the other. Nothing touches the loopback or any existing interface.
# Root only. Last line: "ratio R" (our export with the build's connection count, against
# lftp mirror -R --parallel=4; medians).
#
#   bench/wan_export.sh [RTT_MS] [BUILD_DIR]     default 20 ms; 200 photos of 200 KB
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rtt=${1:-20}
build=${2:-$root/build-bench-app}
count=200
size=204800
rounds=3
link=ovrwan
wan="$root/../shared/tools/wan/wan-link.sh"
[ -x "$wan" ] || wan="$(cd "$root/.." && pwd)/shared/tools/wan/wan-link.sh"
[ "$(id -u)" -eq 0 ] || { echo "root only (network namespaces)" >&2; exit 2; }
# Brought up to date every time: a stale build would measure old code.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOVR_BUILD_APP=ON -DOVR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target export_run_bench >/dev/null
bench="$build/bench/export_run_bench"
work=$(mktemp -d)

server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    bash "$wan" down "$link" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
bash "$wan" down "$link" >/dev/null 2>&1 || true
# Into a file: the delay line it leaves running keeps a pipe open forever.
bash "$wan" up "$link" "$rtt" >"$work/link" 2>&1
info=$(cat "$work/link")
saddr=$(sed -n 's/.*<-> server \([0-9.]*\).*/\1/p' <<<"$info")
[ -n "$saddr" ] || { echo "the link did not come up: $info" >&2; exit 1; }
cli() { ip netns exec "$link-cli" "$@"; }

mkdir -p "$work/photos" "$work/root" "$work/data"
/usr/bin/python3 - "$work/photos" "$count" "$size" <<'PY'
import os, sys
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(1, count + 1):
    with open(os.path.join(folder, "IMG_%06d.jpg" % i), "wb") as f:
        f.write(os.urandom(size))
PY
ip netns exec "$link-srv" /usr/bin/python3 "$root/tests/support/ftp_server.py" --host "$saddr" \
    --root "$work/root" --user bench --password bench >"$work/port" </dev/null &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/port")
[ -n "$port" ] || { echo "the FTP server did not start" >&2; exit 1; }

median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }
check() {
    local sent
    sent=$(find "$work/root" -type f -size "${size}c" | wc -l)
    [ "$sent" -eq "$count" ] || { echo "only $sent of $count files arrived" >&2; exit 1; }
}
ours() {  # connections
    find "$work/root" -mindepth 1 -delete
    OVR_BENCH_CONNECTIONS=$1 cli "$bench" send "$saddr:$port" bench bench "$work/photos" "$work/data"
    check
}
lftp_mirror() {
    find "$work/root" -mindepth 1 -delete
    local s e
    s=$(date +%s%N)
    cli lftp -u bench,bench -p "$port" -e "mirror -R --parallel=4 $work/photos /; quit" "$saddr" >/dev/null
    e=$(date +%s%N)
    check
    awk -v n=$(( e - s )) 'BEGIN { printf "%.6f\n", n / 1e9 }'
}

one=(); four=(); ref=()
for _ in $(seq "$rounds"); do
    one+=("$(ours 1)")
    four+=("$(ours 4)")
    ref+=("$(lftp_mirror)")
done
m1=$(median "${one[@]}"); m4=$(median "${four[@]}"); mr=$(median "${ref[@]}")
trips() { awk -v t="$1" -v n="$count" -v r="$rtt" 'BEGIN { printf "%.1f", t * 1000 / n / r }'; }
echo "$count photos of $size bytes over an emulated ${rtt} ms link, $rounds rounds, pyftpdlib"
echo "export, 1 connection:  ${m1} s, $(trips "$m1") round trips per photo (rounds: ${one[*]})"
echo "export, 4 connections: ${m4} s, $(trips "$m4") round trips per photo (rounds: ${four[*]})"
echo "lftp mirror -R --parallel=4: ${mr} s, $(trips "$mr") round trips per photo (rounds: ${ref[*]})"
awk -v a="$m4" -v b="$mr" 'BEGIN { printf "ratio %.2f\n", a / b }'
