#!/usr/bin/env bash
# scripts/run without a display ends at once with its message, and builds nothing: it runs here
# from a copy whose scripts/build only leaves a mark.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$source_dir/scripts/run" "$work/scripts/run"
printf '#!/bin/sh\ntouch "%s/built"\n' "$work" >"$work/scripts/build"
chmod +x "$work/scripts/build"

status=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$work/scripts/run" </dev/null >"$work/out" 2>&1 ||
    status=$?
fail() {
    echo "FAIL: $1" >&2
    cat "$work/out" >&2
    exit 1
}
[ "$status" -eq 2 ] || fail "exit status $status, expected 2"
[ ! -e "$work/built" ] || fail "it built before saying there is no display"
grep -q "brak ekranu" "$work/out" || fail "no word of the missing display"
grep -q "xvfb-run -a scripts/run" "$work/out" || fail "no word of xvfb-run"
grep -q "sesji graficznej" "$work/out" || fail "no word of a desktop session"
echo "ok"
