#!/usr/bin/env bash
# The Windows program as an agency gets it, under Wine: the installer run silently, the
# installed program's version, exports to a local FTP server in clear and over TLS that leave
# the photos and the offers file byte for byte on the server, and the data files ("ovre.cfg",
# "ovre.baz") written by the Windows program read by the Linux one and back. Wine answers 0 for
# a program it could not start, so every step is checked on its effects.
#   installer_check.sh SETUP.EXE LINUX-PROGRAM      (WINEPREFIX set, a Wine session running)
set -euo pipefail
setup=$1
linux=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/ovr-installer.XXXXXX)
servers=()
cleanup() {
    for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "installer check: $*" >&2
    exit 1
}
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
export WINEDEBUG=-all

# What an earlier check may have left in the prefix goes first.
rm -rf "$WINEPREFIX/drive_c/Program Files/OVR Eksport" "$WINEPREFIX/drive_c/OVR-Eksport"

# The installer, silently: first into a folder named on its command line (Wine quotes an
# argument with a space, and NSIS takes /D only unquoted), then for all users into its own.
wine "$setup" /S /CurrentUser '/D=C:\OVR-Eksport' || fail "the installer ended with $?"
[ -s "$WINEPREFIX/drive_c/OVR-Eksport/ovr-eksport.exe" ] || fail "/D named another folder"
wine "$setup" /S /AllUsers || fail "the installer ended with $?"
installed="$WINEPREFIX/drive_c/Program Files/OVR Eksport"
for file in ovr-eksport.exe odinstaluj.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll qt.conf \
    plugins/platforms/qwindows.dll translations/qtbase_pl.qm licences/OpenSSL.txt; do
    [ -s "$installed/$file" ] || fail "the installer did not install $file"
done
find "$WINEPREFIX/drive_c" -name 'OVR Eksport.lnk' | grep -q . || fail "no Start-menu entry"
exe="$installed/ovr-eksport.exe"

version=$(wine "$exe" --version | tr -d '\r')
[ "$version" = "$("$linux" --version)" ] || fail "--version printed '$version'"

# The agency's folders: photos with Polish names, an offers file.
mkdir -p "$work/photos" "$work/offers" "$work/win-data" "$work/linux-data"
head -c 150000 /dev/urandom >"$work/photos/M001_1.jpg"
head -c 70000 /dev/urandom >"$work/photos/Łódź 2.jpg"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<oferty>Kraków</oferty>\n' >"$work/offers/oferty.xml"

# A local FTP server (in clear, or with TLS); sets `port` and `root`.
start_server() {
    root="$work/server-$1"
    mkdir -p "$root"
    /usr/bin/python3 "$here/../support/ftp_server.py" --root "$root" --user ovr --password 'tajne-hasło' \
        "${@:2}" >"$work/port-$1" </dev/null &
    servers+=($!)
    for _ in $(seq 100); do
        port=$(head -n1 "$work/port-$1")
        [ -n "$port" ] && return
        sleep 0.1
    done
    fail "the FTP server did not start"
}
same_files() {  # the server's folder holds exactly the photos and the offers file
    for f in "$work/photos/M001_1.jpg" "$work/photos/Łódź 2.jpg" "$work/offers/oferty.xml"; do
        cmp -s "$f" "$root/$(basename "$f")" || fail "$1: $(basename "$f") differs on the server"
    done
    [ "$(find "$root" -type f | wc -l)" = 3 ] || fail "$1: other files on the server: $(ls "$root")"
}
on_windows() { OVR_EKSPORT_SHARED_DIR=$(windows_path "$work/win-data") wine "$exe" "$@"; }
on_linux() { OVR_EKSPORT_SHARED_DIR="$work/linux-data" "$linux" "$@"; }

# Set up from a script, as an administrator would, then an export in clear.
start_server plain
printf 'tajne-hasło\n' | on_windows --configure --login ovr --password-stdin \
    --photo-folder "$(windows_path "$work/photos")" --server "127.0.0.1:$port" >/dev/null ||
    fail "--configure failed"
on_windows --export --yes --quiet "$(windows_path "$work/offers/oferty.xml")" ||
    fail "the export in clear ended with $?"
same_files "in clear"

# Over TLS, with the server's certificate trusted by its fingerprint.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
fingerprint=$(openssl x509 -in "$work/cert.pem" -noout -fingerprint -sha256 | cut -d= -f2)
start_server tls --tls-cert "$work/cert.pem" --tls-key "$work/key.pem"
on_windows --configure --server "127.0.0.1:$port" >/dev/null || fail "--configure --server failed"
rm -f "$work/win-data/ovre.baz"
on_windows --export --yes --quiet --trust-certificate "$fingerprint" \
    "$(windows_path "$work/offers/oferty.xml")" || fail "the export over TLS ended with $?"
same_files "over TLS"
grep -q "$fingerprint" "$work/win-data/ovre.tls" || fail "the certificate was not remembered"

# The Windows program's data files, read by the Linux program: the same settings, and a
# history by which nothing is left to send.
cp "$work/win-data/ovre.cfg" "$work/win-data/ovre.baz" "$work/win-data/ovre.tls" "$work/linux-data/"
[ "$(on_windows --show-settings | tr -d '\r')" = "$(on_linux --show-settings)" ] ||
    fail "the Linux program reads other settings"
on_linux --configure --photo-folder "$work/photos" >/dev/null
on_linux --dry-run | grep -q '^Do wysłania 0 plików' || fail "the Linux program would send again"

# And back: a photo the Linux program sent, in the history the Windows program reads.
head -c 5000 /dev/urandom >"$work/photos/M002_1.jpg"
on_linux --export --yes --quiet || fail "the Linux export ended with $?"
cmp -s "$work/photos/M002_1.jpg" "$root/M002_1.jpg" || fail "the Linux export did not send"
cp "$work/linux-data/ovre.baz" "$work/win-data/"
on_windows --dry-run | tr -d '\r' | grep -q '^Do wysłania 0 plików' ||
    fail "the Windows program would send again what the Linux one sent"

# The uninstaller takes the program and keeps nobody's data.
wine "$installed/odinstaluj.exe" /AllUsers /S || true
wine "$WINEPREFIX/drive_c/OVR-Eksport/odinstaluj.exe" /CurrentUser /S || true
for _ in $(seq 50); do
    [ -e "$installed/ovr-eksport.exe" ] || break
    sleep 0.2
done
[ ! -e "$installed/ovr-eksport.exe" ] || fail "the uninstaller left the program"
[ -s "$work/win-data/ovre.cfg" ] || fail "the uninstaller took the settings"
echo "installer check: passed"
