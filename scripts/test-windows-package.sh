#!/usr/bin/env bash
# The Windows installer as a user meets it, under Wine in a private prefix on a virtual
# display (Xvfb):
#   for each install folder (the default under Program Files, and one with Cyrillic letters
#   and spaces chosen with /D):
#     1. the installer runs silently (/S) and puts the programs, the Start-menu entry and
#        the uninstaller's registry entry in place;
#     2. the installed zelk-tool.exe starts and shows its main window (found on the display;
#        the time from start to shown window is printed as a benchmark figure);
#     3. the uninstaller, run silently, removes the files, the Start-menu entry and the
#        registry entry.
# No network is used: the program only shows its window.
#
# Usage: scripts/test-windows-package.sh [--screenshot PNG] [WINDOWS_BUILD_DIR]
#   WINDOWS_BUILD_DIR (default build-windows) holds zelk-tool-VERSION-win64.exe from
#   `make windows`. --screenshot saves the main window's display as PNG (first install).
set -euo pipefail
script_name=test-windows-package
root=$(cd "$(dirname "$0")/.." && pwd)
screenshot=
if [[ "${1:-}" == --screenshot ]]; then
    screenshot=$(realpath -m "$2")
    shift 2
fi
build=$(realpath -m "${1:-$root/build-windows}")
window_limit=120 # seconds for the main window to show
run_limit=300    # seconds for the installer and the uninstaller

say() { printf '== %s\n' "$*"; }
die() {
    printf '%s: %s\n' "$script_name" "$*" >&2
    exit 1
}

shopt -s nullglob
installers=("$build"/zelk-tool-*-win64.exe)
shopt -u nullglob
((${#installers[@]} == 1)) ||
    die "expected one zelk-tool-VERSION-win64.exe in $build, found ${#installers[@]}: run make windows"
installer=${installers[0]}
wine=/usr/lib/wine/wine64
[[ -x "$wine" ]] || wine=$(command -v wine64) || die "wine64 is missing: run scripts/install-deps.sh"
for tool in Xvfb xwininfo xwd convert winepath wineserver; do
    command -v "$tool" >/dev/null || die "$tool is missing: run scripts/install-deps.sh --windows"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zelk-package-XXXXXX")
xvfb_pid=
program_pid=
cleanup() {
    [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null
    # Ends only the wineserver (and its programs) of this private prefix.
    WINEPREFIX="$work/prefix" timeout 30 wineserver -k 2>/dev/null || true
    if [[ -n "$xvfb_pid" ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
say "making the Wine prefix"
start=$SECONDS
DISPLAY= timeout 300 wineboot -i >"$work/wineboot.log" 2>&1 ||
    die "wineboot failed: $(tail -5 "$work/wineboot.log")"
# A wineserver started without a display would keep its windows off the virtual display.
timeout 30 wineserver -k 2>/dev/null || true
say "Wine prefix ready in $((SECONDS - start)) s"

# Xvfb picks a free display and writes its number once it accepts clients.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 -u "$display_fd" display_number || die "Xvfb did not start: $(cat "$work/xvfb.log")"
exec {display_fd}>&-
export DISPLAY=:$display_number

drive_c=$WINEPREFIX/drive_c
start_menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Zelk Tool"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zelk Tool'

passed=0
failed=0
check() { # description, command...
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        say "  ok: $what"
    else
        failed=$((failed + 1))
        say "  FAILED: $what"
    fi
}
registry_has_key() { timeout 60 "$wine" reg query "$uninstall_key" >/dev/null 2>&1; }
registry_lacks_key() { ! registry_has_key; }

# The main window "Zelk Tool" is on the display; prints the seconds it took.
wait_for_window() {
    local begin=$1 deadline=$((SECONDS + window_limit))
    while ((SECONDS < deadline)); do
        kill -0 "$program_pid" 2>/dev/null || return 1
        if xwininfo -root -tree 2>/dev/null | grep -q '"Zelk Tool": ('; then
            echo "$(($(date +%s%N) - begin))"
            return 0
        fi
        sleep 0.2
    done
    return 1
}

# One install, start and uninstall. $1: a Windows folder for /D, or empty for the default.
round() {
    local chosen=$1 folder_windows folder
    if [[ -n "$chosen" ]]; then
        folder_windows=$chosen
        say "installing into \"$chosen\" (chosen with /D)"
        timeout "$run_limit" "$wine" "$installer" /S "/D=$chosen" >"$work/install.log" 2>&1 ||
            say "  the installer exited with $?"
    else
        folder_windows='C:\Program Files\Zelk Tool'
        say "installing into the default folder"
        timeout "$run_limit" "$wine" "$installer" /S >"$work/install.log" 2>&1 ||
            say "  the installer exited with $?"
    fi
    timeout "$run_limit" wineserver -w || true
    folder=$(winepath -u "$folder_windows" 2>/dev/null)
    check "zelk-tool.exe installed in $folder_windows" test -f "$folder/zelk-tool.exe"
    check "the Qt plugins and Russian translations installed" \
        test -f "$folder/platforms/qwindows.dll" -a -f "$folder/translations/qtbase_ru.qm"
    check "avr-objcopy.exe installed" test -f "$folder/avr-objcopy.exe"
    check "the uninstaller installed" test -f "$folder/Uninstall.exe"
    check "the Start-menu entry made" test -f "$start_menu/Zelk Tool.lnk"
    check "the uninstaller's registry entry made" registry_has_key

    say "starting the installed zelk-tool.exe on the virtual display $DISPLAY"
    local begin took
    begin=$(date +%s%N)
    (cd "$folder" && exec "$wine" "$folder_windows\\zelk-tool.exe") >"$work/program.log" 2>&1 &
    program_pid=$!
    if took=$(wait_for_window "$begin"); then
        check "the main window shows" true
        printf 'benchmark: start to shown main window under Wine: %d.%01d s\n' \
            $((took / 1000000000)) $((took / 100000000 % 10))
        if [[ -n "$screenshot" ]]; then
            # The window is mapped; let it paint its first frame before the picture.
            sleep 2
            xwd -root -silent | convert xwd:- "$screenshot" && say "  screenshot: $screenshot"
            screenshot=
        fi
    else
        check "the main window shows within $window_limit s" false
        tail -20 "$work/program.log" >&2 || true
    fi
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=
    timeout 30 wineserver -k 2>/dev/null || true

    say "uninstalling silently"
    # The uninstaller copies itself to a temporary folder and runs from there; wineserver -w
    # waits for that copy too.
    timeout "$run_limit" "$wine" "$folder_windows\\Uninstall.exe" /S >"$work/uninstall.log" 2>&1 ||
        say "  the uninstaller exited with $?"
    timeout "$run_limit" wineserver -w || true
    check "the program files removed" test ! -e "$folder/zelk-tool.exe" -a ! -e "$folder/Qt6Core.dll"
    check "the install folder removed" test ! -e "$folder"
    check "the Start-menu entry removed" test ! -e "$start_menu/Zelk Tool.lnk"
    check "the uninstaller's registry entry removed" registry_lacks_key
}

say "installer: $installer ($(du -h "$installer" | cut -f1))"
round ""
round 'C:\Программы для плат\Zelk Tool'

echo "$script_name: $passed passed, $failed failed"
((failed == 0))
