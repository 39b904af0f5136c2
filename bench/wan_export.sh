#!/usr/bin/env bash
# A first export over an emulated wide-area link, side by side with lftp in one run, on vsftpd
# and on pyftpdlib: two network namespaces joined by a user-space delay line
# (shared/tools/wan/wan-link.sh), the FTP server in one, the clients in the other. Nothing
# touches the loopback or any existing interface. Root only.
#
#   bench/wan_export.sh [BUILD_DIR]
#
# For each server and round trip: our export with 1 and with 4 connections, lftp mirror -R
# with --parallel=1 and --parallel=4, in alternating rounds; medians. Then, from a capture of
# one run each of ours and of lftp, with 1 and with 4 connections, where a photo's round trips
# go (on the first connection that stores). Last line: "ratio R", the worst of ours (4 connections)
# against lftp --parallel=4.
#
# Settings (environment): WAN_SERVERS ("vsftpd pyftpdlib"), WAN_RTTS ("20 60"), WAN_COUNT
# (photos; 200), WAN_COUNT_60 (photos at 60 ms and more; WAN_COUNT), WAN_SIZE (bytes; 204800),
# WAN_ROUNDS (3), WAN_CAPTURE (1: take the captures at the first round trip; 0: none),
# WAN_SECURITY ("plain"; "tls", or "plain tls" for both side by side). Over TLS the server
# demands it for the login and every file (vsftpd with its default session-reuse rule), with a
# certificate of a test authority that both ours and lftp check; the captures are of plain
# runs only (they read the FTP commands). WAN_CHANGED (0; 1: at the first round trip, ours also
# sends every photo as changed since the last run, each replacing its earlier copy on the
# server under a temporary name and a rename, and what that costs per photo). WAN_KEEP (a
# folder: the captures are kept there, to read further with wan-pcap.py). WAN_BEFORE (the
# export_run_bench of an earlier build: it runs with 1 and 4 connections in the same rounds, for
# a before-and-after under the same conditions). WAN_SINGLE (1; 0: no one-connection runs, for
# a quicker look at the four-connection figures).
#
# vsftpd: installed when missing (without starting the machine's service), then run as an
# instance of our own, with its own configuration in a temporary folder, for a local account
# this script creates and removes. The machine's vsftpd configuration and service are left
# alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench-app}
servers=${WAN_SERVERS:-vsftpd pyftpdlib}
rtts=${WAN_RTTS:-20 60}
size=${WAN_SIZE:-204800}
rounds=${WAN_ROUNDS:-3}
capture=${WAN_CAPTURE:-1}
securities=${WAN_SECURITY:-plain}
changed=${WAN_CHANGED:-0}
single=${WAN_SINGLE:-1}
link=ovrwan
account=ovrbench
wan="$root/../shared/tools/wan/wan-link.sh"
[ -x "$wan" ] || wan="$(cd "$root/.." && pwd)/shared/tools/wan/wan-link.sh"
pcaptool="$(dirname "$wan")/wan-pcap.py"
. "$root/bench/tls_certificates.sh"
[ "$(id -u)" -eq 0 ] || { echo "root only (network namespaces)" >&2; exit 2; }
# Brought up to date every time: a stale build would measure old code.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOVR_BUILD_APP=ON -DOVR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target export_run_bench >/dev/null
bench="$build/bench/export_run_bench"
command -v lftp >/dev/null || { apt-get update -qq && apt-get install -y -qq lftp >/dev/null; }
if [[ " $servers " == *" vsftpd "* ]] && [ ! -x /usr/sbin/vsftpd ]; then
    # Installed, but not started: the machine's own service stays as it was (off).
    policy=""
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
        chmod 755 /usr/sbin/policy-rc.d
        policy=/usr/sbin/policy-rc.d
    fi
    apt-get update -qq && apt-get install -y -qq vsftpd >/dev/null
    [ -n "$policy" ] && rm -f "$policy"
fi
work=$(mktemp -d)
chmod 755 "$work"

server=""
made_account=""
stop_server() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    server=""
}
cleanup() {
    stop_server
    bash "$wan" down "$link" >/dev/null 2>&1 || true
    [ -n "$made_account" ] && userdel "$account" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
bash "$wan" down "$link" >/dev/null 2>&1 || true

mkdir -p "$work/photos" "$work/root" "$work/data" "$work/empty"
/usr/bin/python3 - "$work/photos" "${WAN_COUNT:-200}" "$size" <<'PY'
import os, sys
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(1, count + 1):
    with open(os.path.join(folder, "IMG_%06d.jpg" % i), "wb") as f:
        f.write(os.urandom(size))
PY
password=$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
if [[ " $servers " == *" vsftpd "* ]]; then
    if ! id "$account" >/dev/null 2>&1; then
        useradd --no-create-home --home-dir "$work/root" --shell /bin/sh "$account"
        made_account=1
    fi
    echo "$account:$password" | chpasswd
    chown "$account" "$work/root"
fi

link_up() {  # RTT [PCAP]
    if [ -n "${2:-}" ]; then
        WAN_PCAP=$2 bash "$wan" up "$link" "$1" >"$work/link" 2>&1
    else
        bash "$wan" up "$link" "$1" >"$work/link" 2>&1  # into a file: the delay line keeps a pipe
    fi
    saddr=$(sed -n 's/.*<-> server \([0-9.]*\).*/\1/p' "$work/link")
    [ -n "$saddr" ] || { echo "the link did not come up: $(cat "$work/link")" >&2; exit 1; }
}
link_down() { stop_server; bash "$wan" down "$link" >/dev/null 2>&1 || true; }
cli() { ip netns exec "$link-cli" "$@"; }

# The server certificate names the server's address on the link.
certificates_for() {
    if [ "$(cat "$work/certs/address" 2>/dev/null)" != "$1" ]; then
        rm -rf "$work/certs"
        mkdir -p "$work/certs"
        make_certificates "$work/certs" "$1"
        echo "$1" >"$work/certs/address"
    fi
}

start_server() {  # vsftpd | pyftpdlib, plain | tls; sets port, user, pass
    [ "$2" = tls ] && certificates_for "$saddr"
    if [ "$1" = vsftpd ]; then
        cat >"$work/vsftpd.conf" <<EOF
listen=YES
listen_ipv6=NO
listen_address=$saddr
listen_port=21
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
chroot_local_user=YES
allow_writeable_chroot=YES
local_root=$work/root
secure_chroot_dir=$work/empty
pam_service_name=vsftpd
userlist_enable=NO
seccomp_sandbox=NO
xferlog_enable=NO
pasv_enable=YES
max_clients=0
max_per_ip=0
EOF
        if [ "$2" = tls ]; then
            # vsftpd's own rules, as a portal's server has them (require_ssl_reuse=YES).
            cat >>"$work/vsftpd.conf" <<EOF
ssl_enable=YES
rsa_cert_file=$work/certs/server.pem
rsa_private_key_file=$work/certs/server.key
ssl_ciphers=HIGH
force_local_logins_ssl=YES
force_local_data_ssl=YES
EOF
        fi
        ip netns exec "$link-srv" /usr/sbin/vsftpd "$work/vsftpd.conf" </dev/null >"$work/vsftpd.log" 2>&1 &
        server=$!
        port=21 user=$account pass=$password
        for _ in $(seq 50); do
            ip netns exec "$link-srv" bash -c "exec 3<>/dev/tcp/$saddr/21" 2>/dev/null && return 0
            sleep 0.1
        done
        echo "vsftpd did not start: $(cat "$work/vsftpd.log")" >&2
        exit 1
    fi
    : >"$work/port"
    local tlsArgs=()
    [ "$2" = tls ] && tlsArgs=(--tls-cert "$work/certs/server.pem" --tls-key "$work/certs/server.key")
    ip netns exec "$link-srv" /usr/bin/python3 "$root/tests/support/ftp_server.py" --host "$saddr" \
        --root "$work/root" --user bench --password bench "${tlsArgs[@]}" >"$work/port" </dev/null &
    server=$!
    for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
    port=$(head -n 1 "$work/port")
    [ -n "$port" ] || { echo "the FTP server did not start" >&2; exit 1; }
    user=bench pass=bench
}

median() { [ $# -gt 0 ] || return 0; printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "") print "n/a"; else printf "%.2f", a / b }'; }
check() {  # COUNT
    local sent
    sent=$(find "$work/root" -type f -size "${size}c" | wc -l)
    [ "$sent" -eq "$1" ] || { echo "only $sent of $1 files arrived" >&2; exit 1; }
}
clear_root() { find "$work/root" -mindepth 1 -delete; }
ours() {  # CONNECTIONS COUNT [BENCH]
    clear_root
    rm -f "$work/data/ovre.baz" "$work/data/ovre.tls"
    OVR_BENCH_CA_FILE=$work/certs/ca.pem OVR_BENCH_CONNECTIONS=$1 \
        cli "${3:-$bench}" send "$saddr:$port" "$user" "$pass" "$work/sel" "$work/data"
    check "$2"
}
# Every photo changed since the run that sent it: the server holds the earlier copies (what the
# last run before left there) and the history says each photo changed.
ours_changed() {  # CONNECTIONS COUNT
    check "$2"
    OVR_BENCH_CA_FILE=$work/certs/ca.pem OVR_BENCH_CONNECTIONS=$1 OVR_BENCH_CHANGED=1 \
        cli "$bench" send "$saddr:$port" "$user" "$pass" "$work/sel" "$work/data"
    check "$2"
}
# lftp's settings for the security of this measurement: over TLS it demands it and checks the
# certificate against the test authority.
lftp_security() {
    if [ "$security" = tls ]; then
        echo "set ftp:ssl-force true; set ftp:ssl-protect-data true; set ssl:ca-file $work/certs/ca.pem;"
    fi  # else its default: it asks for TLS, as ours does
}
lftp_mirror() {  # PARALLEL COUNT
    clear_root
    local s e
    s=$(date +%s%N)
    cli lftp -u "$user,$pass" -p "$port" -e "$(lftp_security) set net:max-retries 1; mirror -R --parallel=$1 $work/sel /; quit" \
        "$saddr" >/dev/null
    e=$(date +%s%N)
    check "$2"
    awk -v n=$(( e - s )) 'BEGIN { printf "%.6f\n", n / 1e9 }'
}
curl_many() {  # COUNT: curl -T with every file in one command line, over one connection
    clear_root
    local s e names
    names=$(cd "$work/sel" && ls | paste -sd, -)
    s=$(date +%s%N)
    local tlsArgs=()
    [ "$security" = tls ] && tlsArgs=(--ssl-reqd --cacert "$work/certs/ca.pem")
    cli curl -sS "${tlsArgs[@]}" -T "$work/sel/{$names}" "ftp://$user:$pass@$saddr:$port/" >/dev/null
    e=$(date +%s%N)
    check "$1"
    awk -v n=$(( e - s )) 'BEGIN { printf "%.6f\n", n / 1e9 }'
}
# The photos of one measurement: the first COUNT of the folder, linked into $work/sel.
select_photos() {
    rm -rf "$work/sel"
    mkdir -p "$work/sel"
    find "$work/photos" -name '*.jpg' | sort | head -n "$1" | while read -r f; do ln "$f" "$work/sel/"; done
}
trips() { awk -v t="$1" -v n="$2" -v r="$3" 'BEGIN { printf "%.1f", t * 1000 / n / r }'; }
# What a way of sending adds to each photo of the run, in seconds and in round trips of the link.
cost() {  # LABEL BASE_SECONDS SECONDS
    awk -v l="$1" -v p="$2" -v t="$3" -v n="$count" -v r="$rtt" 'BEGIN {
        d = (t - p) / n
        printf "%s: %.4f s per photo, %.2f round trips (of the run: %.2fx)\n", l, d, d * 1000 / r, t / p }'
}

worst=0
summary=()
first_rtt=${rtts%% *}
for name in $servers; do
    for rtt in $rtts; do
        count=${WAN_COUNT:-200}
        [ "$rtt" -ge 60 ] && count=${WAN_COUNT_60:-$count}
        select_photos "$count"
        declare -A ours1=() ours4=()
        for security in $securities; do
            link_up "$rtt"
            start_server "$name" "$security"
            o1=(); o4=(); l1=(); l4=(); c1=(); ch1=(); ch4=(); b1=(); b4=()
            measureChanged=""
            [ "$changed" = 1 ] && [ "$rtt" = "$first_rtt" ] && measureChanged=1
            for _ in $(seq "$rounds"); do
                # curl -T at the longer round trips, where the upload size mattered
                if [ "$single" = 1 ]; then
                    [ "$rtt" -ge 60 ] && c1+=("$(curl_many "$count")")
                    o1+=("$(ours 1 "$count")")
                    l1+=("$(lftp_mirror 1 "$count")")
                fi
                o4+=("$(ours 4 "$count")")
                l4+=("$(lftp_mirror 4 "$count")")
                if [ -n "${WAN_BEFORE:-}" ]; then
                    [ "$single" = 1 ] && b1+=("$(ours 1 "$count" "$WAN_BEFORE")")
                    b4+=("$(ours 4 "$count" "$WAN_BEFORE")")
                fi
                if [ -n "$measureChanged" ]; then
                    ch1+=("$(ours_changed 1 "$count")")
                    ch4+=("$(ours_changed 4 "$count")")
                fi
            done
            link_down
            m1=$(median "${o1[@]}"); m4=$(median "${o4[@]}")
            r1=$(median "${l1[@]}"); r4=$(median "${l4[@]}")
            ours1[$security]=$m1; ours4[$security]=$m4
            echo "== $name ($security), RTT $rtt ms: $count photos of $size bytes, $rounds rounds (medians)"
            if [ "$single" = 1 ]; then
                echo "ours, 1 connection:           $m1 s, $(trips "$m1" "$count" "$rtt") round trips per photo (${o1[*]})"
                echo "lftp mirror -R --parallel=1:  $r1 s, $(trips "$r1" "$count" "$rtt") round trips per photo (${l1[*]})"
            fi
            echo "ours, 4 connections:          $m4 s, $(trips "$m4" "$count" "$rtt") round trips per photo (${o4[*]})"
            echo "lftp mirror -R --parallel=4:  $r4 s, $(trips "$r4" "$count" "$rtt") round trips per photo (${l4[*]})"
            if [ "${#b4[@]}" -gt 0 ]; then
                mb1=$(median "${b1[@]}"); mb4=$(median "${b4[@]}")
                [ "$single" = 1 ] && echo "before, 1 connection:         $mb1 s, ratio $(ratio_of "$mb1" "$r1") (${b1[*]})"
                echo "before, 4 connections:        $mb4 s, ratio $(ratio_of "$mb4" "$r4") (${b4[*]})"
            fi
            if [ "${#c1[@]}" -gt 0 ]; then
                mc=$(median "${c1[@]}")
                echo "curl -T, many files:          $mc s, $(trips "$mc" "$count" "$rtt") round trips per photo (${c1[*]})"
                echo "ratio 1 connection vs curl -T: $(awk -v a="$m1" -v b="$mc" 'BEGIN { printf "%.2f", a / b }')"
            fi
            if [ -n "$measureChanged" ]; then
                mch1=$(median "${ch1[@]}"); mch4=$(median "${ch4[@]}")
                echo "ours, 1 connection, changed:  $mch1 s, $(trips "$mch1" "$count" "$rtt") round trips per photo (${ch1[*]})"
                echo "ours, 4 connections, changed: $mch4 s, $(trips "$mch4" "$count" "$rtt") round trips per photo (${ch4[*]})"
                cost "changed photos cost, 1 connection" "$m1" "$mch1"
                cost "changed photos cost, 4 connections" "$m4" "$mch4"
            fi
            ratio1=$(ratio_of "$m1" "$r1")
            ratio4=$(ratio_of "$m4" "$r4")
            echo "ratio 1 connection vs --parallel=1: $ratio1; 4 connections vs --parallel=4: $ratio4"
            summary+=("$name $security $rtt ms: 1/1 $ratio1, 4/4 $ratio4")
            worst=$(awk -v a="$worst" -v b="$ratio4" 'BEGIN { print (b > a) ? b : a }')

            if [ "$capture" = 1 ] && [ "$rtt" = "$first_rtt" ] && [ "$security" = plain ]; then
                # lftp's runs too: what the server itself adds when several connections send.
                for client in ours lftp; do
                    for connections in $([ "$single" = 1 ] && echo 1) 4; do
                        pcap="$work/capture-$name-$client-$connections.pcap"
                        link_up "$rtt" "$pcap"
                        start_server "$name" plain
                        if [ "$client" = ours ]; then
                            ours "$connections" "$count" >/dev/null
                        else
                            lftp_mirror "$connections" "$count" >/dev/null
                        fi
                        link_down
                        echo "-- where a photo's round trips go: $client, $connections connection(s), first connection that stores"
                        python3 "$pcaptool" "$pcap" "$port" "$rtt" 1 >"$work/pcap.txt"
                        head -n 2 "$work/pcap.txt"
                        sed -n '/^steps over all/,/^$/p; /^run:/p' "$work/pcap.txt"
                        if [ -n "${WAN_KEEP:-}" ]; then mv "$pcap" "$WAN_KEEP/"; else rm -f "$pcap"; fi
                    done
                done
            fi
        done
        if [ -n "${ours1[plain]:-}" ] && [ -n "${ours1[tls]:-}" ]; then
            [ "$single" = 1 ] && cost "TLS cost, $name, 1 connection" "${ours1[plain]}" "${ours1[tls]}"
            cost "TLS cost, $name, 4 connections" "${ours4[plain]}" "${ours4[tls]}"
        fi
    done
done
printf '%s\n' "${summary[@]}"
echo "ratio $worst"
