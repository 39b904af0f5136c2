#!/usr/bin/env bash
# Checks of the Debian package, run by CTest over the test build: `build` packs what that build
# installs (CPack's DEB generator, as scripts/package does over a Release build) and unpacks
# it; the other steps look at the result.
#
#   check_package.sh STEP BUILD_DIR SOURCE_DIR VERSION
#   STEP: build | files | control | desktop | metainfo | units | notice | hardening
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
        ./usr/lib/systemd/user/ovr-eksport-nightly.service
        ./usr/lib/systemd/user/ovr-eksport-nightly.timer
        ./usr/lib/systemd/user/ovr-eksport-failed.service
        ./usr/libexec/ovr-eksport/nightly-failed
    )
    for f in "${expected[@]}"; do
        grep -q " $f\$" <<<"$listing" || fail "missing $f"
    done
    # The manual page, once the sources have it.
    if [ -n "$(find "$source" -path "$source/build*" -prune -o -name 'ovr-eksport.1*' -print)" ]; then
        grep -q -E ' \./usr/share/man/man1/ovr-eksport\.1\.gz$' <<<"$listing" ||
            fail "missing the manual page in usr/share/man/man1"
    fi
    while read -r mode owner path; do
        case $path in
        ./usr/bin/ovr-eksport | ./usr/libexec/ovr-eksport/nightly-failed) want=-rwxr-xr-x ;;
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
    for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libcurl4; do
        grep -q -E "(^|,)${lib//+/\\+}\(>=[^)]+\)(,|$)" <<<"$depends" ||
            fail "Depends lacks $lib (>= ...): $depends"
    done
    for pkg in qt6-translations-l10n fonts-dejavu-core; do
        grep -q -E "(^|,)$pkg(,|$)" <<<"$depends" || fail "Depends lacks $pkg: $depends"
    done
    # The nightly notice's gdbus: wanted, but the program runs without it.
    grep -q -E '(^|, )libglib2\.0-bin(,|$)' <<<"$(field Recommends)" ||
        fail "Recommends lacks libglib2.0-bin: $(field Recommends)"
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
    # The newest release is this version.
    release=$(sed -n 's:.*<release version="\([^"]*\)".*:\1:p' "$info" | head -n 1)
    [ "$release" = "$version" ] || fail "the newest release is \"$release\", not $version"
    ;;

units)
    units="$root/usr/lib/systemd/user"
    verify="$work/units-verify"
    rm -rf "$verify" && mkdir -p "$verify/units" "$verify/runtime" && chmod 700 "$verify/runtime"
    for unit in "$units"/*; do
        name=$(basename "$unit")
        # Every command a unit runs is one the package ships, at its installed path.
        while read -r command; do
            [ -x "$root$command" ] || fail "$name runs $command, which the package does not hold"
        done < <(sed -n 's/^Exec[A-Za-z]*=[-@:+!]*\([^ ]*\).*/\1/p' "$unit")
        # systemd-analyze wants the commands to exist here: the copy it reads runs them from
        # the unpacked package; the rest of the unit is as shipped.
        sed "s|^\(Exec[A-Za-z]*=[-@:+!]*\)/|\1$root/|" "$unit" >"$verify/units/$name"
    done
    # A user manager's view, as root with no session: a runtime folder of its own, the
    # package's units ahead of the system's, no man (the page is in the package).
    output=$(cd "$verify" && XDG_RUNTIME_DIR="$verify/runtime" SYSTEMD_UNIT_PATH="$verify/units:" \
        systemd-analyze verify --user --man=no "$verify"/units/* 2>&1) ||
        fail "systemd-analyze verify --user failed"
    [ -z "$output" ] || fail "systemd-analyze verify --user: $output"
    # systemd-analyze passes a unit named by OnFailure= that exists nowhere.
    for handler in $(sed -n 's/^OnFailure=//p' "$units"/*); do
        [ -f "$units/$handler" ] || fail "OnFailure=$handler is not in the package"
    done
    [ -f "$units/ovr-eksport-nightly.service" ] || fail "the timer's service is not in the package"
    grep -q '^Documentation=man:ovr-eksport(1)$' "$units/ovr-eksport-nightly.service" &&
        [ -f "$root/usr/share/man/man1/ovr-eksport.1.gz" ] || fail "Documentation= names no page of the package"
    # What a night on an office computer needs: + the line is there, - it is not.
    while read -r want name line; do
        if grep -q -x -F "$line" "$units/$name"; then found=+; else found=-; fi
        [ "$found" = "$want" ] || fail "$name: $([ "$want" = + ] && echo lacks || echo has) $line"
    done <<'TABLE'
+ ovr-eksport-nightly.timer Persistent=true
+ ovr-eksport-nightly.timer WantedBy=timers.target
+ ovr-eksport-nightly.service Type=oneshot
- ovr-eksport-nightly.service Restart=on-failure
+ ovr-eksport-nightly.service OnFailure=ovr-eksport-failed.service
- ovr-eksport-nightly.service Wants=network-online.target
- ovr-eksport-nightly.service After=network-online.target
- ovr-eksport-failed.service OnFailure=ovr-eksport-failed.service
TABLE
    for setting in timer:RandomizedDelaySec service:TimeoutStartSec; do
        grep -q -E "^${setting#*:}=[1-9]" "$units/ovr-eksport-nightly.${setting%%:*}" ||
            fail "ovr-eksport-nightly.${setting%%:*} lacks ${setting#*:}"
    done
    # systemd never restarts the run: some versions would start OnFailure= between the restarts,
    # and a refused login (8) must not be tried again at all. The program itself tries a
    # connection not had (3) and a busy data folder (6) again, within the one run.
    for setting in Restart RestartSec RestartPreventExitStatus StartLimitBurst; do
        ! grep -q "^$setting=" "$units/ovr-eksport-nightly.service" ||
            fail "ovr-eksport-nightly.service has $setting="
    done
    # The quiet run, so that a clean night writes nothing to the journal, with its retries.
    grep -q -E '^ExecStart=/usr/bin/ovr-eksport --export --yes --quiet --retries=[1-9] --retry-delay=[1-9][0-9]* ' \
        "$units/ovr-eksport-nightly.service" || fail "ExecStart is not a quiet export with retries"
    ;;

notice)
    # A session bus of its own, as a desktop session has, for the rest of the step.
    exec dbus-run-session -- "$0" notice-on-bus "$build" "$source" "$version"
    ;;

notice-on-bus)
    script="$root/usr/libexec/ovr-eksport/nightly-failed"
    notes="$work/notices"
    rm -rf "$notes" && mkdir -p "$notes"
    /usr/bin/python3 "$source/tests/package/notification_server.py" "$notes/got" >"$notes/server" &
    server=$!
    trap 'kill $server 2>/dev/null || true' EXIT
    for _ in $(seq 100); do grep -q ready "$notes/server" && break; sleep 0.1; done
    grep -q ready "$notes/server" || { echo "the notification service did not start" >&2; exit 1; }
    # How ovr-eksport-nightly.service ended, as systemd hands it over, and the reason the
    # notice must give.
    journal="Dla administratora: journalctl --user -u ovr-eksport-nightly.service"
    summary="Nocny eksport ofert do portalu OVR nie powiódł się"
    while IFS='|' read -r result status why todo; do
        : >"$notes/got"
        said=$(env -i PATH=/usr/bin:/bin DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
            MONITOR_SERVICE_RESULT="$result" MONITOR_EXIT_STATUS="$status" \
            MONITOR_UNIT=ovr-eksport-nightly.service "$script" 2>&1) ||
            { fail "$result $status: the notice failed: $said"; continue; }
        [ "$said" = "$summary. $why $todo $journal" ] || fail "$result $status: the journal got: $said"
        # The office reads what happened and what to do; the admin's pointer stays in the journal.
        got=$(/usr/bin/python3 -c '
import json, sys
notes = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
for n in notes:
    print(n["app"], n["icon"], n["timeout"], n["summary"], n["body"], ",".join(n["actions"]),
          sep="|")' "$notes/got")
        [ "$got" = "OVR Eksport|ovr-eksport|-1|$summary|$why"$'\n'"$todo|default,Pokaż historię eksportów,historia,Pokaż historię eksportów" ] ||
            fail "$result $status: the desktop got: $got"
    done <<'TABLE'
exit-code|1|Nie wszystkie pliki zostały wysłane na portal.|Zobacz w historii eksportów, których plików to dotyczy, i wyślij je ponownie przyciskiem Eksportuj.
exit-code|2|Eksport się nie zaczął: program nie ma ustawień albo eksport automatyczny jest źle ustawiony.|Otwórz program OVR Eksport i sprawdź Opcje oraz Eksport automatyczny.
exit-code|3|Nie udało się połączyć z serwerem portalu: komputer nie miał sieci albo serwer nie odpowiadał.|Sprawdź połączenie z internetem i wyślij oferty przyciskiem Eksportuj.
exit-code|4|Eksport został przerwany.|Wyślij oferty ponownie przyciskiem Eksportuj.
exit-code|5|Z katalogu ze zdjęciami zniknęło naraz bardzo wiele zdjęć, więc nie usunięto ich z portalu.|Sprawdź, czy katalog ze zdjęciami jest na miejscu (na przykład dysk sieciowy).
exit-code|6|Cały czas trwał inny eksport z tego samego komputera.|Wyślij oferty przyciskiem Eksportuj, gdy tamten się skończy.
exit-code|7|Nie udało się nawiązać bezpiecznego połączenia z serwerem portalu.|Otwórz program OVR Eksport i kliknij Eksportuj: program zapyta o certyfikat serwera.
exit-code|8|Serwer portalu odrzucił login lub hasło.|Popraw je w programie OVR Eksport (przycisk Opcje).
signal|KILL|Eksport został przerwany (sygnał KILL).|Wyślij oferty ponownie przyciskiem Eksportuj.
timeout|TERM|Eksport trwał za długo i został przerwany.|Wyślij oferty ponownie przyciskiem Eksportuj.
exit-code|9|Nie wysłano pliku z ofertami, bo jest pusty, uszkodzony albo dużo mniejszy niż poprzedni; na portalu został poprzedni plik.|Sprawdź w programie Tralen 5 plik z ofertami, zapisz go ponownie i wyślij przyciskiem Eksportuj.
exit-code|10|Eksport zakończył się błędem.|Zobacz historię eksportów w programie OVR Eksport.
TABLE
    # With no notification service (nobody logged in), the reason still reaches the journal and
    # the notice's unit fails rather than pass for shown.
    kill $server && wait $server 2>/dev/null || true
    if said=$(env -i PATH=/usr/bin:/bin DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
        MONITOR_SERVICE_RESULT=exit-code MONITOR_EXIT_STATUS=3 "$script" 2>&1); then
        fail "the notice passed for shown with no notification service"
    fi
    grep -q -F "Nie udało się połączyć z serwerem portalu" <<<"$said" ||
        fail "with no service, the journal got: $said"
    ;;

hardening)
    # What Debian's hardening flags leave in a program, as hardening-check reads it.
    binary="$root/usr/bin/ovr-eksport"
    headers=$(readelf -W --file-header --program-headers --dynamic "$binary")
    symbols=$(readelf -W --dyn-syms "$binary")
    grep -q -E 'Type: +DYN' <<<"$headers" && grep -q -E 'FLAGS_1.*PIE' <<<"$headers" ||
        fail "not a position-independent program"
    grep -q GNU_RELRO <<<"$headers" || fail "no read-only relocations (-z relro)"
    grep -q -E 'BIND_NOW|FLAGS(_1)?\).*\bNOW\b' <<<"$headers" || fail "no immediate binding (-z now)"
    grep -q -w __stack_chk_fail <<<"$symbols" || fail "no stack protector"
    # glibc's checked functions come with optimisation only: a Debug build has none.
    build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
    if [ -n "$build_type" ] && [ "$build_type" != Debug ]; then
        grep -q -E ' __[a-z0-9_]+_chk(@|$)' <<<"$symbols" || fail "no _FORTIFY_SOURCE functions"
    fi
    ;;

*)
    echo "unknown step $step" >&2
    exit 2
    ;;
esac
exit $failed
