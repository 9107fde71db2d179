#!/usr/bin/env bash
# Figures of the Windows package (printed, not judged):
#   - the size of zelk-tool-VERSION-win64.zip, and of the folder it unpacks to;
#   - the time from starting zelk-tool.exe (unpacked from the zip, under Wine on a virtual
#     display) to its main window on the display: once with no Wine server running (as the
#     first program of a session) and RUNS times with the server already up.
# Usage: scripts/bench-windows-start.sh [WINDOWS_BUILD_DIR]   (default build-windows; RUNS=3)
set -euo pipefail
script_name=bench-windows-start
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")
runs=${RUNS:-3}
window_limit=180

# shellcheck source=wine-display-session.sh
source "$root/scripts/wine-display-session.sh"

shopt -s nullglob
zips=("$build"/zelk-tool-*-win64.zip)
shopt -u nullglob
((${#zips[@]} == 1)) ||
    wine_session_die "expected one zelk-tool-VERSION-win64.zip in $build, found ${#zips[@]}: run make windows"
zip=${zips[0]}

work=$(mktemp -d "${TMPDIR:-/tmp}/zelk-bench-XXXXXX")
program_pid=
cleanup() {
    [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null
    wine_session_stop
    rm -rf "$work"
}
trap cleanup EXIT

place="$work/Программы Zelk"
mkdir -p "$place"
(cd "$place" && cmake -E tar xf "$zip")
folder=$(find "$place" -mindepth 1 -maxdepth 1 -type d | head -1)
[[ -f "$folder/zelk-tool.exe" ]] || wine_session_die "the zip has no zelk-tool.exe in its folder"
zip_bytes=$(stat -c %s "$zip")
printf 'zip: %s, %d bytes (%s MB); unpacked: %s in %d files\n' "$(basename "$zip")" \
    "$zip_bytes" "$(awk -v b="$zip_bytes" 'BEGIN { printf "%.1f", b / 1048576 }')" \
    "$(du -sh "$folder" | cut -f1)" \
    "$(find "$folder" -type f | wc -l)"

wine_session_start
program_windows=$(winepath -w "$folder/zelk-tool.exe")
# One start: prints the nanoseconds to the shown main window, then ends the program.
start_once() {
    local begin took
    begin=$(date +%s%N)
    (cd "$folder" && exec "$wine" "$program_windows") >>"$work/program.log" 2>&1 &
    program_pid=$!
    took=$(wait_for_window "Zelk Tool" "$program_pid" "$begin" "$window_limit") ||
        wine_session_die "no main window within $window_limit s: $(tail -5 "$work/program.log")"
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=
    echo "$took"
}

cold=$(start_once)
printf 'start to shown main window under Wine, no Wine server running: %s s\n' "$(seconds_of "$cold")"
timeout 30 wineserver -k 2>/dev/null || true
wineserver -p # stays up between the starts below; wine_session_stop ends it
warm=()
for ((i = 0; i < runs; i++)); do
    warm+=("$(start_once)")
    # The closed window must be gone before the next start looks for a new one.
    gone_by=$((SECONDS + 30))
    while window_shown "Zelk Tool"; do
        ((SECONDS < gone_by)) || wine_session_die "the closed main window stays on the display"
        sleep 0.1
    done
done
mapfile -t sorted < <(printf '%s\n' "${warm[@]}" | sort -n)
printf 'start to shown main window under Wine, server running (%d runs): median %s s, min %s s, max %s s\n' \
    "$runs" "$(seconds_of "${sorted[runs / 2]}")" "$(seconds_of "${sorted[0]}")" \
    "$(seconds_of "${sorted[runs - 1]}")"
printf '(load average while measuring: %s)\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
