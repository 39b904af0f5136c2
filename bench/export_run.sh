#!/usr/bin/env bash
# Whole export runs, side by side with a reference in one run. Last line: "ratio R" (our
# time divided by the reference's, medians).
#   bench/export_run.sh prepare [BUILD_DIR]  20,000 unchanged photos answered No vs find -printf
#   bench/export_run.sh send [BUILD_DIR]     first export of 2,000 photos of 200 KB and a 1 MB
#                                            offers file (sent under a temporary name, then
#                                            renamed) vs lftp mirror -R --parallel=1 and put
#   bench/export_run.sh offers [BUILD_DIR]   an export of the offers file alone (its STOR and
#                                            rename) vs lftp put of the same file
#   bench/export_run.sh gui [BUILD_DIR]      the same export through the headless main window
#                                            vs the headless export run
#   bench/export_run.sh cli [BUILD_DIR]      the same export from the command line (the whole
#                                            process, progress lines into a file) vs the
#                                            headless export run
# BENCH_SECURITY=tls (send and offers): what TLS costs. The export run over a server that offers
# TLS, with a certificate of a test authority that it checks, against the same run over a plain
# server. (lftp is no reference here: over TLS to pyftpdlib it cuts files short and reports
# success.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-}
build=${2:-$root/build-bench-app}
case "$mode" in
    prepare) count=20000; size=0; rounds=7 ;;
    send) count=2000; size=204800; rounds=3 ;;
    gui) count=2000; size=204800; rounds=5 ;;
    offers) count=0; size=0; rounds=21 ;;
    cli) count=2000; size=204800; rounds=7 ;;
    *) echo "usage: $0 prepare|send|offers|gui|cli [BUILD_DIR]" >&2; exit 2 ;;
esac
# Brought up to date every time: a stale build would measure old code.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOVR_BUILD_APP=ON -DOVR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target export_run_bench gui_export_bench ovr-eksport \
    ovr-demo-settings >/dev/null
bench="$build/bench/export_run_bench"

work=$(mktemp -d)
server=""
plainServer=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    [ -n "$plainServer" ] && kill "$plainServer" 2>/dev/null && wait "$plainServer" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/photos" "$work/root" "$work/data"
security=${BENCH_SECURITY:-plain}
if [ "$security" = tls ]; then
    [ "$mode" = send ] || [ "$mode" = offers ] || { echo "BENCH_SECURITY=tls: send and offers only" >&2; exit 2; }
    . "$root/bench/tls_certificates.sh"
    make_certificates "$work" 127.0.0.1
    export OVR_BENCH_CA_FILE="$work/ca.pem"
fi
head -c 1048576 /dev/urandom >"$work/oferty.xml"
/usr/bin/python3 - "$work/photos" "$count" "$size" <<'PY'
import os, sys
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(1, count + 1):
    with open(os.path.join(folder, "IMG_%06d.jpg" % i), "wb") as f:
        f.write(os.urandom(size))
PY
median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }

if [ "$mode" = prepare ]; then
    ours=$("$bench" prepare "$work/photos" "$work/data" "$rounds")
    refs=()
    for _ in $(seq "$rounds"); do
        s=$(date +%s%N)
        find "$work/photos" -name '*.jpg' -printf '%T@ %s %f\n' >/dev/null
        e=$(date +%s%N)
        refs+=("$(awk -v n=$(( e - s )) 'BEGIN { printf "%.6f", n / 1e9 }')")
    done
    ref=$(median "${refs[@]}")
    echo "export answered No over $count unchanged photos: ${ours} s (median of $rounds)"
    echo "find -printf over the same folder: ${ref} s (median of $rounds)"
    awk -v a="$ours" -v b="$ref" 'BEGIN { printf "ratio %.2f\n", a / b }'
    exit 0
fi

start_server() {  # PORT_FILE [TLS ARGUMENTS]: the server's process in $started
    local file=$1
    shift
    /usr/bin/python3 "$root/tests/support/ftp_server.py" --root "$work/root" --user bench \
        --password bench "$@" >"$file" </dev/null &
    started=$!
    for _ in $(seq 100); do [ -s "$file" ] && break; sleep 0.1; done
    [ -s "$file" ] || { echo "the FTP server did not start" >&2; exit 1; }
}
if [ "$security" = tls ]; then
    start_server "$work/port" --tls-cert "$work/server.pem" --tls-key "$work/server.key"
    server=$started
    start_server "$work/plain-port"
    plainServer=$started
    plainPort=$(head -n 1 "$work/plain-port")
else
    start_server "$work/port"
    server=$started
fi
port=$(head -n 1 "$work/port")

# Each run starts with an empty server folder and no history, and must deliver every photo.
check() {
    local sent
    sent=$(find "$work/root" -type f -name 'IMG_*' -size "${size}c" | wc -l)
    [ "$sent" -eq "$count" ] || { echo "only $sent of $count files arrived" >&2; exit 1; }
    if [ "$mode" = send ] || [ "$mode" = offers ]; then
        cmp -s "$work/oferty.xml" "$work/root/oferty.xml" || { echo "no offers file" >&2; exit 1; }
    fi
}
headless() {  # [PORT]
    find "$work/root" -mindepth 1 -delete
    local at=${1:-$port}
    if [ "$mode" = gui ] || [ "$mode" = cli ]; then
        "$bench" send "127.0.0.1:$at" bench bench "$work/photos" "$work/data"
    else
        "$bench" send "127.0.0.1:$at" bench bench "$work/photos" "$work/data" "$work/oferty.xml"
    fi
    check
}
gui() {
    find "$work/root" -mindepth 1 -delete
    QT_QPA_PLATFORM=offscreen "$build/bench/gui_export_bench" "127.0.0.1:$port" bench bench \
        "$work/photos" "$work/data" 2>/dev/null
    check
}
# The program itself, as cron would start it: the settings file points at the server, and the
# offers file is missing as in the other two (exit code 1 for it alone).
cli() {
    find "$work/root" -mindepth 1 -delete
    rm -f "$work/data/ovre.baz"
    local s e
    s=$(date +%s%N)
    OVR_EKSPORT_SHARED_DIR="$work/data" "$build/app/ovr-eksport" --export --yes \
        /nonexistent/oferty.xml 2>"$work/cli.log" || [ $? -eq 1 ]
    e=$(date +%s%N)
    check
    awk -v n=$(( e - s )) 'BEGIN { printf "%.6f\n", n / 1e9 }'
}
lftp_mirror() {
    find "$work/root" -mindepth 1 -delete
    local s e
    s=$(date +%s%N)
    if [ "$mode" = offers ]; then
        lftp -u bench,bench -p "$port" -e "put $work/oferty.xml -o /oferty.xml; quit" 127.0.0.1 >/dev/null
    else
        lftp -u bench,bench -p "$port" \
            -e "mirror -R --parallel=1 $work/photos /; put $work/oferty.xml -o /oferty.xml; quit" \
            127.0.0.1 >/dev/null
    fi
    e=$(date +%s%N)
    check
    awk -v n=$(( e - s )) 'BEGIN { printf "%.6f\n", n / 1e9 }'
}

if [ "$security" = tls ]; then
    ourName="export run (headless) over TLS"; ours() { headless; }
    refName="export run (headless) over plain FTP"; ref() { headless "$plainPort"; }
elif [ "$mode" = send ] || [ "$mode" = offers ]; then
    ourName="export run (headless)"; ours() { headless; }
    refName="lftp mirror -R --parallel=1 and put"; ref() { lftp_mirror; }
elif [ "$mode" = cli ]; then
    "$build/app/ovr-demo-settings" "$work/data" "$work/photos" "127.0.0.1:$port" bench bench /
    ourName="export from the command line"; ours() { cli; }
    refName="export run (headless)"; ref() { headless; }
else
    ourName="export through the main window"; ours() { gui; }
    refName="export run (headless)"; ref() { headless; }
fi
ourTimes=(); refTimes=()
for _ in $(seq "$rounds"); do
    ourTimes+=("$(ours)")
    refTimes+=("$(ref)")
done
ourMedian=$(median "${ourTimes[@]}")
refMedian=$(median "${refTimes[@]}")
echo "$count photos of $size bytes, $rounds rounds, loopback pyftpdlib ($security)"
echo "$ourName: ${ourMedian} s (median; rounds: ${ourTimes[*]})"
echo "$refName: ${refMedian} s (median; rounds: ${refTimes[*]})"
awk -v a="$ourMedian" -v b="$refMedian" 'BEGIN { printf "ratio %.2f\n", a / b }'
