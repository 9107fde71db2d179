#!/usr/bin/env bash
# The Windows installer as a user meets it, under Wine in a private prefix on a virtual
# display (Xvfb):
#   for each install folder (the default under Program Files, and one with Cyrillic letters
#   and spaces chosen with /D):
#     1. the installer runs silently (/S) and puts the programs, the Start-menu entry and
#        the uninstaller's registry entry in place (into the default folder also a second
#        time, over the first, as an update does);
#     2. the installed zelk-tool.exe starts and shows its main window on the display;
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
window_limit=300 # seconds for the main window to show (long only on a loaded machine)
run_limit=300    # seconds for the installer and the uninstaller

# shellcheck source=wine-display-session.sh
source "$root/scripts/wine-display-session.sh"
say() { printf '== %s\n' "$*"; }
die() { wine_session_die "$@"; }

shopt -s nullglob
installers=("$build"/zelk-tool-*-win64.exe)
shopt -u nullglob
((${#installers[@]} == 1)) ||
    die "expected one zelk-tool-VERSION-win64.exe in $build, found ${#installers[@]}: run make windows"
installer=${installers[0]}
work=$(mktemp -d "${TMPDIR:-/tmp}/zelk-package-XXXXXX")
program_pid=
cleanup() {
    [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null
    wine_session_stop
    rm -rf "$work"
}
trap cleanup EXIT
wine_session_start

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
registry_has_key() { timeout "$run_limit" "$wine" reg query "$uninstall_key" >/dev/null 2>&1; }
registry_lacks_key() { ! registry_has_key; }

# One install, start and uninstall. $1: a Windows folder for /D, or empty for the default.
round() {
    local chosen=$1 folder_windows folder
    if [[ -n "$chosen" ]]; then
        folder_windows=$chosen
        say "installing into \"$chosen\" (chosen with /D)"
        # NSIS takes /D=PATH only unquoted and last; Wine would quote one argument with
        # spaces, so the path goes in as its space-separated words, which Wine joins again.
        local words
        read -r -a words <<<"/D=$chosen"
        timeout "$run_limit" "$wine" "$installer" /S "${words[@]}" >"$work/install.log" 2>&1 ||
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

    if [[ -z "$chosen" ]]; then
        # The same version again over it, as an update does: the installer removes the
        # installed one silently first, then puts everything back.
        say "installing again over the installed program"
        timeout "$run_limit" "$wine" "$installer" /S >"$work/reinstall.log" 2>&1 ||
            say "  the installer exited with $?"
        timeout "$run_limit" wineserver -w || true
        check "after the second installation: zelk-tool.exe, Qt and avr-objcopy.exe in place" \
            test -f "$folder/zelk-tool.exe" -a -f "$folder/platforms/qwindows.dll" \
            -a -f "$folder/avr-objcopy.exe" -a -f "$folder/Uninstall.exe"
        check "after the second installation: the Start-menu and registry entries" \
            test -f "$start_menu/Zelk Tool.lnk" -a -n "$(registry_has_key && echo yes)"
    fi

    say "starting the installed zelk-tool.exe on the virtual display $DISPLAY"
    local begin took
    begin=$(date +%s%N)
    (cd "$folder" && exec "$wine" "$folder_windows\\zelk-tool.exe") >"$work/program.log" 2>&1 &
    program_pid=$!
    if took=$(wait_for_window "Zelk Tool" "$program_pid" "$begin" "$window_limit"); then
        check "the main window shows (after $(seconds_of "$took") s)" true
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
