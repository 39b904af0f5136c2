#!/usr/bin/env bash
# The check of a sound 200 MB offers file in XML before it may replace the portal's copy, beside
# xmllint --stream over the same file (both read it as a stream): time and peak memory of each.
#   bench/offers_check.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
command -v xmllint >/dev/null || "$root/scripts/install-deps" libxml2-utils
if [ ! -x "$build/bench/offers_check_bench" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOVR_BUILD_APP=OFF -DOVR_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j2 --target offers_check_bench >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/oferty.xml" <<'PY'
import sys
offer = ('  <oferta id="{0}"><cena>{1}</cena><miasto>Łódź</miasto>'
         '<opis>Mieszkanie 3-pokojowe, balkon, piwnica &amp; garaż, blisko centrum.</opis>'
         '<zdjecie>M{0:06d}_1.jpg</zdjecie></oferta>\n')
with open(sys.argv[1], 'w', encoding='utf-8') as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<oferty>\n')
    n = 0
    while f.tell() < 200 * 1024 * 1024:
        f.write(offer.format(n, 300000 + n))
        n += 1
    f.write('</oferty>\n')
PY
ls -l "$work/oferty.xml" | awk '{printf "file: %d bytes\n", $5}'
/usr/bin/time -f 'ours:     %e s, peak %M KB' "$build/bench/offers_check_bench" "$work/oferty.xml"
/usr/bin/time -f 'xmllint:  %e s, peak %M KB' xmllint --stream --noout "$work/oferty.xml"
