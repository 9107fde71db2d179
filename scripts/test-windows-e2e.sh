#!/usr/bin/env bash
# The Windows package end to end under Wine, as a user works with it:
#   1. the zip (from make windows) unpacked into a fresh Wine prefix, into a folder with
#      Cyrillic letters and spaces, whose user's profile (the work folder ".Zelk") has them
#      too;
#   2. zelk-tool.exe started on a virtual display (Xvfb) inside a private network made of
#      network namespaces, with two boards played by zelk-sim; driven by real clicks, keys
#      and pastes (xdotool, xclip) on its window and on Windows' own file dialogs: the search
#      finds the boards, a firmware ".hex" converted by the packaged avr-objcopy.exe and a web
#      folder are uploaded to the first one and arrive byte for byte;
#   3. zelk.exe from the zip uploads the same firmware and the image of the same folder to
#      zelk-sim on loopback, byte for byte.
# Chosen files and folders have Cyrillic letters and spaces in their paths. The namespaces
# have no link to any real network; they are removed on every path.
#
# Figures printed: the time from start to the shown main window.
#
# Usage: scripts/test-windows-e2e.sh [ZIP_OR_FOLDER]
#   default: the newest build-windows/zelk-tool-*-win64.zip. A folder laid out as the zip's
#   (zelk-tool.exe at its top) serves as well. ZELK_NATIVE_BUILD (default "build") gives
#   zelk-sim and the Linux zelk that makes the expected image. ZELK_E2E_OUTPUT (default
#   build/windows-e2e) keeps the screenshots: the main window with the boards found, the
#   main window after the firmware upload (the board's properties and the outcome), and
#   the screen at a failure.
# Needs root for the namespaces: outside CI it says so and skips (exit 77); CI must run it.
set -euo pipefail
script_name=test-windows-e2e
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=wine-common.sh
source "$root/scripts/wine-common.sh"
native=$(realpath -m "${ZELK_NATIVE_BUILD:-$root/build}")
output=$(realpath -m "${ZELK_E2E_OUTPUT:-$root/build/windows-e2e}")
skip_code=77
step_limit=60 # seconds for each step the window takes

cannot() {
    if [[ ${CI:-} == true ]]; then
        die "$* (CI must run the Windows end-to-end test)"
    fi
    echo "SKIPPED: $* - the Windows end-to-end test needs root for its network namespaces"
    exit $skip_code
}
[[ $(id -u) -eq 0 ]] || cannot "not running as root"
command -v ip >/dev/null || cannot "no ip command (iproute2)"
for tool in Xvfb xdotool xclip xwd avr-objcopy; do
    command -v "$tool" >/dev/null || die "$tool is missing: run scripts/install-deps.sh"
done
find_wine

package=${1:-}
if [[ -z "$package" ]]; then
    package=$(ls -t "$root"/build-windows/zelk-tool-*-win64.zip 2>/dev/null | head -1 || true)
    [[ -n "$package" ]] || die "no build-windows/zelk-tool-*-win64.zip: run make windows first"
fi
[[ -e "$package" ]] || die "no package at $package"
package=$(realpath "$package")

say "native: zelk-sim and zelk"
if [[ ! -f "$native/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$native" --parallel 2 --target zelk-sim zelk >/dev/null || die "the native build failed"
sim=$native/sim/zelk-sim
linux_zelk=$native/cli/zelk

# --- set-up and clean-up ---------------------------------------------------------------
work=$(mktemp -d "${TMPDIR:-/tmp}/zelk-windows-e2e-XXXXXX")
mkdir -p "$output"
tag=zw$$
namespaces=()
pids=()
xvfb_pid=
clip_pid=
cleanup() {
    local p ns
    for p in "${pids[@]}" $clip_pid; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    wine_cleanup
    if [[ -n "$xvfb_pid" ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    for ns in "${namespaces[@]}"; do
        ip netns delete "$ns" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# At a failure: the screen as it was, and the boards' logs.
fail() {
    if [[ -n "${DISPLAY:-}" ]]; then
        xwd -root -silent 2>/dev/null | convert xwd:- "$output/failure.png" 2>/dev/null &&
            echo "the screen at the failure: $output/failure.png" >&2
    fi
    local log
    for log in "$work"/logs/*.log; do
        [[ -f "$log" ]] && { echo "--- $log" >&2; tail -5 "$log" >&2; }
    done
    die "$*"
}

# --- 1. the package in a fresh prefix --------------------------------------------------
unset DISPLAY WAYLAND_DISPLAY
make_prefix "$work/prefix"
profile=$profile_unix
profile_win="C:\\users\\$wine_user"
app_dir="$profile/Программы/Zelk Tool"
app_win="$profile_win\\Программы\\Zelk Tool"
mkdir -p "$app_dir"
if [[ -d "$package" ]]; then
    cp -r "$package"/. "$app_dir"
else
    mkdir "$work/unzipped"
    (cd "$work/unzipped" && cmake -E tar xf "$package") || die "cannot unpack $package"
    # The zip holds one folder named like itself.
    top=("$work"/unzipped/*)
    ((${#top[@]} == 1)) && [[ -d "${top[0]}" ]] || die "$package does not hold one folder"
    cp -r "${top[0]}"/. "$app_dir"
fi
for file in zelk-tool.exe zelk.exe avr-objcopy.exe; do
    [[ -f "$app_dir/$file" ]] || die "the package has no $file"
done
say "unpacked $(basename "$package") into $app_win"

# What the user uploads: a firmware image as Intel HEX and a web folder.
files="$profile/Рабочие файлы"
files_win="$profile_win\\Рабочие файлы"
mkdir -p "$files/прошивка 1" "$files/веб сайт/картинки"
head -c 20001 /dev/urandom >"$work/firmware.bin"
avr-objcopy -I binary -O ihex "$work/firmware.bin" "$files/прошивка 1/плата №1.hex"
hex_win="$files_win\\прошивка 1\\плата №1.hex"
site="$files/веб сайт"
site_win="$files_win\\веб сайт"
cat >"$site/index.html" <<'HTML'
<!DOCTYPE html>
<html>
  <head>
    <title>Плата</title>
    <link rel="stylesheet" href="стиль.css">
  </head>
  <body>
    <p>Состояние   выходов</p>
  </body>
</html>
HTML
for i in $(seq 1 60); do echo "p.c$i { color: #$((100000 + i)); margin: ${i}px; }"; done >"$site/стиль.css"
head -c 3000 /dev/urandom >"$site/картинки/логотип платы.png"
# The image the window and zelk.exe must send: the Linux zelk's, with the window's defaults.
"$linux_zelk" fs-pack "$site" -o "$work/expected.img" >/dev/null || die "zelk fs-pack failed"

# --- 2. the window in a private network ------------------------------------------------
add_namespace() {
    ip netns add "$1" 2>"$work/netns.err" || cannot "ip netns add failed: $(cat "$work/netns.err")"
    namespaces+=("$1")
    ip -n "$1" link set lo up
}
ws=${tag}ws
add_namespace "$ws"
ip -n "$ws" link add zwbr0 type bridge
ip -n "$ws" addr add 192.168.78.1/24 brd + dev zwbr0
ip -n "$ws" link set zwbr0 up
mkdir -p "$work/logs"
boards=("mac=02:5A:C0:A8:4E:21,version=105,flash=1048576,fs=24576,name=Плата-1"
    "mac=02:5A:C0:A8:4E:22,version=106,flash=1048576,fs=0,name=Плата-2")
for i in "${!boards[@]}"; do
    n=$((i + 1))
    ns=${tag}d$n
    add_namespace "$ns"
    ip -n "$ns" link add eth0 type veth peer name "zwv$n" netns "$ws"
    ip -n "$ns" addr add "192.168.78.$((20 + n))/24" brd + dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$ws" link set "zwv$n" master zwbr0
    ip -n "$ws" link set "zwv$n" up
    mkdir -p "$work/store/board$n"
    start_ready pid line ip netns exec "$ns" "$sim" --device "0.0.0.0,${boards[$i]}" \
        --store "$work/store/board$n" --log "$work/logs/board$n.log" ||
        die "zelk-sim did not start in $ns"
    pids+=("$pid")
done
say "private network: ${#boards[@]} boards on 192.168.78.0/24"

# Xvfb picks a free display and prints its number once it accepts clients.
exec {xvfb_fd}< <(exec Xvfb -displayfd 1 -nolisten tcp -screen 0 1024x768x24 2>"$work/xvfb.err")
xvfb_pid=$!
IFS= read -r -t 20 -u "$xvfb_fd" display && [[ "$display" =~ ^[0-9]+$ ]] ||
    die "Xvfb did not start: $(cat "$work/xvfb.err")"
export DISPLAY=:$display

# Visible top-level windows of Wine, one id a line.
visible_windows() { xdotool search --onlyvisible --name '.' 2>/dev/null | sort || true; }
# Waits (bounded) until a visible window other than the known ones is there; prints its id.
wait_new_window() { # known_ids what
    local deadline=$((SECONDS + step_limit)) id
    while ((SECONDS < deadline)); do
        for id in $(visible_windows); do
            grep -qx "$id" <<<"$1" || { echo "$id"; return 0; }
        done
        xdotool sleep 0.1
    done
    fail "no window for $2 within $step_limit s"
}
wait_gone() { # id what
    local deadline=$((SECONDS + step_limit))
    while ((SECONDS < deadline)); do
        visible_windows | grep -qx "$1" || return 0
        xdotool sleep 0.1
    done
    fail "$2 did not close within $step_limit s"
}
# Waits (bounded) until only the known windows are left, e.g. a progress window has closed.
wait_settled() { # known_ids what
    local deadline=$((SECONDS + step_limit)) id extra
    while ((SECONDS < deadline)); do
        extra=
        for id in $(visible_windows); do
            grep -qx "$id" <<<"$1" || extra=$id
        done
        [[ -z "$extra" ]] && return 0
        xdotool sleep 0.1
    done
    fail "$2: a window stayed open for $step_limit s"
}
# Pastes UTF-8 text where the keyboard focus is: typing Cyrillic letters through X key
# remapping loses letters under Wine, the clipboard does not.
paste_text() {
    [[ -n "$clip_pid" ]] && { kill "$clip_pid" 2>/dev/null || true; wait "$clip_pid" 2>/dev/null || true; }
    printf '%s' "$1" | xclip -selection clipboard -i -quiet >/dev/null 2>&1 &
    clip_pid=$!
    xdotool sleep 0.3 key --clearmodifiers ctrl+v
}
# A click on the main window, at a point of its client area.
click() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
# The tool bar's buttons are 23 wide from left 1 (search), 34 (firmware), 57 (files).
search_button=(12 13)
firmware_button=(45 13)
files_button=(68 13)
first_device=(60 36)

say "starting zelk-tool.exe in the private network on display $DISPLAY"
started=$(date +%s.%N)
(cd "$app_dir" && exec ip netns exec "$ws" env DISPLAY="$DISPLAY" "$wine" "$app_dir/zelk-tool.exe" \
    >"$work/zelk-tool.out" 2>&1) &
pids+=($!)
main=$(timeout "$step_limit" xdotool search --sync --onlyvisible --name '^Zelk Tool$' | head -1) ||
    fail "the main window did not show within $step_limit s"
shown=$(date +%s.%N)
awk -v a="$started" -v b="$shown" \
    'BEGIN { printf "figure: main window shown %.1f s after the start under Wine\n", b - a }'
[[ -d "$profile/.Zelk" ]] || fail "the program made no work folder .Zelk in the profile"
xdotool sleep 0.5
known=$(visible_windows)

# The search: its progress window comes and goes, and both boards were asked.
click "${search_button[@]}"
progress=$(wait_new_window "$known" "the search's progress")
wait_gone "$progress" "the search's progress window"
for n in 1 2; do
    grep -q "cmd=0" "$work/logs/board$n.log" || fail "board $n was not asked by the search"
done
# A picture of the main window alone: window_shot FILE_NAME
window_shot() {
    xdotool sleep 0.5
    xwd -root -silent | convert xwd:- "$work/screen.png"
    eval "$(xdotool getwindowgeometry --shell "$main")"
    convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$output/$1"
}
window_shot zelk-tool-wine.png
say "search done; the window: $output/zelk-tool-wine.png"

# Picks the first board found.
click "${first_device[@]}"
xdotool sleep 0.5
stored_upload() { # command: the file the board that took the upload stored
    local n
    for n in 1 2; do
        if [[ -f "$work/store/board$n/0.0.0.0-cmd$1.bin" ]]; then
            echo "$work/store/board$n/0.0.0.0-cmd$1.bin"
        fi
    done
}
wait_upload() { # command what
    local deadline=$((SECONDS + step_limit))
    while ((SECONDS < deadline)); do
        grep -q "cmd=$1 .* end" "$work"/logs/board*.log && return 0
        xdotool sleep 0.2
    done
    fail "$2 did not reach a board within $step_limit s"
}

# Firmware: the HEX file chosen in Windows' file dialog, converted by avr-objcopy.exe.
click "${firmware_button[@]}"
dialog=$(wait_new_window "$known" "the firmware file dialog")
xdotool sleep 0.5
paste_text "$hex_win"
xdotool key Return
wait_gone "$dialog" "the firmware file dialog"
wait_upload 2 "the firmware"
wait_settled "$known" "after the firmware upload"
stored=$(stored_upload 2)
[[ $(wc -l <<<"$stored") -eq 1 && -n "$stored" ]] || fail "not exactly one board took the firmware"
cmp "$work/firmware.bin" "$stored" || fail "the firmware stored by the board differs from the file"
cmp "$work/firmware.bin" "$profile/.Zelk/firmware.bin" ||
    fail "the converted firmware.bin in the work folder differs"
say "firmware: $(stat -c %s "$stored") bytes arrived unchanged (HEX converted by avr-objcopy.exe)"
window_shot zelk-tool-wine-after-firmware.png

# The web folder: its path pasted into Windows' folder dialog, the options window taken as
# it is (Enter).
click "${files_button[@]}"
dialog=$(wait_new_window "$known" "the folder dialog")
xdotool sleep 0.5
paste_text "$site_win"
xdotool key Return
wait_gone "$dialog" "the folder dialog"
options=$(wait_new_window "$known" "the file-system options window")
xdotool sleep 0.3
xdotool key Return
wait_gone "$options" "the file-system options window"
wait_upload 4 "the web folder's image"
wait_settled "$known" "after the file-system upload"
stored=$(stored_upload 4)
[[ $(wc -l <<<"$stored") -eq 1 && -n "$stored" ]] || fail "not exactly one board took the image"
cmp "$work/expected.img" "$stored" || fail "the image stored by the board differs from zelk fs-pack's"
say "web folder: the image of $(stat -c %s "$stored") bytes arrived as zelk fs-pack makes it"

# Closing the main window ends the program.
# As a user does it, with Alt+F4 (destroying the X window would pass Windows no close).
timeout 10 xdotool windowfocus --sync "$main" || true
xdotool key alt+F4
program=${pids[-1]}
deadline=$((SECONDS + step_limit))
while kill -0 "$program" 2>/dev/null && ((SECONDS < deadline)); do
    xdotool sleep 0.2
done
kill -0 "$program" 2>/dev/null && fail "the program did not end when its main window was closed"
wait "$program" 2>/dev/null || true
unset 'pids[-1]'
timeout 30 wineserver -k 2>/dev/null || true

# --- 3. zelk.exe on loopback -----------------------------------------------------------
unset DISPLAY
net=127.$((16 + $$ % 200)).$((($$ / 200) % 256))
store=$work/store/loopback
mkdir -p "$store"
start_ready pid line "$sim" --device "$net.2,flash=1048576,name=Плата-3" --store "$store" \
    --log "$work/logs/loopback.log" || die "zelk-sim did not start on $net.2"
pids+=("$pid")
zelk_exe() { (cd "$app_dir" && timeout 120 "$wine" "$app_dir/zelk.exe" "$@"); }
zelk_exe firmware "$net.2" "$hex_win" || fail "zelk.exe firmware failed"
cmp "$work/firmware.bin" "$store/$net.2-cmd2.bin" || fail "zelk.exe's firmware arrived changed"
zelk_exe fs "$net.2" "$site_win" || fail "zelk.exe fs failed"
cmp "$work/expected.img" "$store/$net.2-cmd4.bin" || fail "zelk.exe's image arrived changed"
say "zelk.exe: the firmware and the image arrived unchanged"

echo "$script_name: passed"
