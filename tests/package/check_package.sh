#!/usr/bin/env bash
# Checks of the Debian package, run by CTest over the test build: `build` packs what that build
# installs (CPack's DEB generator, as scripts/package does over a Release build) and unpacks
# it; the other steps look at the result.
#
#   check_package.sh STEP BUILD_DIR SOURCE_DIR VERSION
#   STEP: build | files | control | desktop | metainfo
set -euo pipefail
step=$1 build=$2 source=$3 version=$4
work="$build/package-check"
arch=$(dpkg --print-architecture)
deb="$work/ovr-eksport_${version}_${arch}.deb"
root="$work/root"

fail() { echo "FAIL: $*" >&2; failed=1; }
failed=0

case $step in
build)
    rm -rf "$work" && mkdir -p "$work"
    # Fast compression: the package is unpacked right away and thrown away.
    cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" \
        -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log" >&2; exit 1; }
    [ -f "$deb" ] || { echo "no $deb; made: $(ls "$work")" >&2; exit 1; }
    dpkg-deb -x "$deb" "$root"
    ;;

files)
    # Every file the package holds, with its mode and owner: "-rwxr-xr-x root/root ./usr/...".
    listing=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}')
    expected=(
        ./usr/bin/ovr-eksport
        ./usr/share/applications/ovr-eksport.desktop
        ./usr/share/icons/hicolor/scalable/apps/ovr-eksport.svg
        ./usr/share/metainfo/pl.ovr.eksport.metainfo.xml
        ./usr/share/ovr-eksport/screenshots/okno-glowne.png
        ./usr/share/doc/ovr-eksport/copyright
        ./usr/share/doc/ovr-eksport/changelog.gz
    )
    for f in "${expected[@]}"; do
        grep -q " $f\$" <<<"$listing" || fail "missing $f"
    done
    # The manual page and the examples of the command-line face, once the sources have them.
    if [ -n "$(find "$source" -path "$source/build*" -prune -o -name 'ovr-eksport.1*' -print)" ]; then
        grep -q -E ' \./usr/share/man/man1/ovr-eksport\.1\.gz$' <<<"$listing" ||
            fail "missing the manual page in usr/share/man/man1"
    fi
    for unit in ovr-eksport-nightly.service ovr-eksport-nightly.timer; do
        if [ -n "$(find "$source" -path "$source/build*" -prune -o -name "$unit" -print)" ]; then
            grep -q -E " \./usr/share/doc/ovr-eksport/(.*/)?$unit\$" <<<"$listing" ||
                fail "missing $unit in usr/share/doc/ovr-eksport"
        fi
    done
    while read -r mode owner path; do
        case $path in
        ./usr/bin/ovr-eksport) want=-rwxr-xr-x ;;
        ./usr/share/man/man1/ovr-eksport.1* | ./usr/share/doc/ovr-eksport/*) want=-rw-r--r-- ;;
        *) printf '%s\n' "${expected[@]}" | grep -qxF "$path" || fail "unexpected file $path"
           want=-rw-r--r-- ;;
        esac
        [ "$mode" = "$want" ] || fail "$path has mode $mode, not $want"
        [ "$owner" = root/root ] || fail "$path belongs to $owner"
    done <<<"$listing"
    file "$root/usr/bin/ovr-eksport" | grep -q ', stripped' || fail "the program is not stripped"
    ;;

control)
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = ovr-eksport ] || fail "Package: $(field Package)"
    [ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
    [ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
    [ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
    [ -n "$(field Section)" ] || fail "no Section"
    grep -q -E '^.+ <[^@ ]+@[^@ ]+>$' <<<"$(field Maintainer)" || fail "Maintainer: $(field Maintainer)"
    [ "$(field Description | wc -l)" -ge 2 ] || fail "Description without a long description"
    top=$(gzip -dc "$root/usr/share/doc/ovr-eksport/changelog.gz" | head -n 1)
    [[ $top == "ovr-eksport ($version) "* ]] || fail "the changelog starts with: $top"
    # Libraries found in the binary, with their versions, and what the dialogs load at run time.
    depends=$(field Depends | tr -d ' ')
    for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libcurl4; do
        grep -q -E "(^|,)${lib//+/\\+}\(>=[^)]+\)(,|$)" <<<"$depends" ||
            fail "Depends lacks $lib (>= ...): $depends"
    done
    for pkg in qt6-translations-l10n fonts-dejavu-core; do
        grep -q -E "(^|,)$pkg(,|$)" <<<"$depends" || fail "Depends lacks $pkg: $depends"
    done
    ;;

desktop)
    entry="$root/usr/share/applications/ovr-eksport.desktop"
    desktop-file-validate "$entry" || fail "desktop-file-validate"
    exec_line=$(sed -n 's/^Exec=//p' "$entry")
    [ -x "$root/usr/bin/${exec_line%% *}" ] || fail "Exec=$exec_line is not in usr/bin"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -n "$(find "$root/usr/share/icons" -name "$icon.*")" ] || fail "Icon=$icon is not installed"
    ;;

metainfo)
    info="$root/usr/share/metainfo/pl.ovr.eksport.metainfo.xml"
    appstreamcli validate --no-net "$info" || fail "appstreamcli validate"
    launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$info")
    [ -f "$root/usr/share/applications/$launchable" ] || fail "launchable $launchable is not installed"
    picture="$root/usr/share/ovr-eksport/screenshots/okno-glowne.png"
    file "$picture" | grep -q 'PNG image data' || fail "the screenshot is not a PNG: $(file "$picture")"
    ;;

*)
    echo "unknown step $step" >&2
    exit 2
    ;;
esac
exit $failed
