# shellcheck shell=bash
# A private Wine prefix and a virtual display (Xvfb) for running the Windows programs as a
# user would. Sourced by test-windows-package.sh and bench-windows.sh; the caller sets
# script_name and work (a temporary folder it removes) and calls wine_session_stop on exit.

wine=/usr/lib/wine/wine64
xvfb_pid=

wine_session_die() {
    printf '%s: %s\n' "$script_name" "$*" >&2
    exit 1
}

wine_session_start() {
    [[ -x "$wine" ]] || wine=$(command -v wine64) ||
        wine_session_die "wine64 is missing: run scripts/install-deps.sh"
    local tool
    for tool in Xvfb xwininfo xwd convert winepath wineserver; do
        command -v "$tool" >/dev/null ||
            wine_session_die "$tool is missing: run scripts/install-deps.sh --windows"
    done
    export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset WAYLAND_DISPLAY
    printf '== making the Wine prefix\n'
    local start=$SECONDS
    env -u DISPLAY timeout 300 wineboot -i >"$work/wineboot.log" 2>&1 ||
        wine_session_die "wineboot failed: $(tail -5 "$work/wineboot.log")"
    # A wineserver started without a display would keep its windows off the virtual display.
    timeout 30 wineserver -k 2>/dev/null || true
    printf '== Wine prefix ready in %d s\n' $((SECONDS - start))

    # Xvfb picks a free display and writes its number once it accepts clients.
    local display_fd display_number
    exec {display_fd}<> <(:)
    Xvfb -displayfd "$display_fd" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    read -r -t 30 -u "$display_fd" display_number ||
        wine_session_die "Xvfb did not start: $(cat "$work/xvfb.log")"
    exec {display_fd}>&-
    export DISPLAY=:$display_number
}

wine_session_stop() {
    # Ends only the wineserver (and its programs) of this private prefix.
    [[ -n "${WINEPREFIX:-}" ]] && timeout 30 wineserver -k 2>/dev/null
    if [[ -n "$xvfb_pid" ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
    return 0
}

# A window titled TITLE is mapped on the display (the tree also lists windows not yet, or
# no longer, shown). Whole outputs are read before matching: grep -q would end a pipe early,
# and pipefail would count that as "not there".
window_shown() {
    local tree line id info
    tree=$(xwininfo -root -tree 2>/dev/null) || return 1
    while IFS= read -r line; do
        [[ "$line" == *"\"$1\": ("* ]] || continue
        read -r id _ <<<"$line"
        info=$(xwininfo -id "$id" 2>/dev/null) || continue
        [[ "$info" == *"Map State: IsViewable"* ]] && return 0
    done <<<"$tree"
    return 1
}

# Waits until a top-level window titled TITLE is on the display while PID runs; prints the
# nanoseconds since BEGIN (from date +%s%N). wait_for_window TITLE PID BEGIN LIMIT_SECONDS
wait_for_window() {
    local title=$1 pid=$2 begin=$3 deadline=$((SECONDS + $4))
    while ((SECONDS < deadline)); do
        kill -0 "$pid" 2>/dev/null || return 1
        if window_shown "$title"; then
            echo $(($(date +%s%N) - begin))
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Nanoseconds as seconds with one decimal.
seconds_of() { printf '%d.%01d' $(($1 / 1000000000)) $(($1 / 100000000 % 10)); }
