#!/usr/bin/env bash
# Benchmark (figures printed, nothing asserted): zelk.exe of the Windows package under Wine
# against the Linux zelk, uploading the same firmware image to the same zelk-sim device on
# loopback. Each side runs RUNS uploads; the medians are compared as a ratio (goal: at most
# 1.5), once for the upload itself (the milliseconds zelk reports in --json) and once for
# the whole run of the program (Wine's start included). Also printed: the zip's size.
#
# Usage: scripts/bench-windows.sh [ZIP_OR_FOLDER]
#   default: the newest build-windows/zelk-tool-*-win64.zip. ZELK_NATIVE_BUILD (default
#   "build") gives zelk-sim and the Linux zelk; RUNS (default 5) and SIZE_KIB (default 4096)
#   set the runs and the image size.
set -euo pipefail
script_name=bench-windows
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=wine-common.sh
source "$root/scripts/wine-common.sh"
native=$(realpath -m "${ZELK_NATIVE_BUILD:-$root/build}")
runs=${RUNS:-5}
size_kib=${SIZE_KIB:-4096}
find_wine

package=${1:-}
if [[ -z "$package" ]]; then
    package=$(ls -t "$root"/build-windows/zelk-tool-*-win64.zip 2>/dev/null | head -1 || true)
    [[ -n "$package" ]] || die "no build-windows/zelk-tool-*-win64.zip: run make windows first"
fi
[[ -e "$package" ]] || die "no package at $package"

if [[ ! -f "$native/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$native" --parallel 2 --target zelk-sim zelk >/dev/null || die "the native build failed"

work=$(mktemp -d "${TMPDIR:-/tmp}/zelk-bench-windows-XXXXXX")
sim_pid=
cleanup() {
    if [[ -n "$sim_pid" ]]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    wine_cleanup
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [[ -d "$package" ]]; then
    app=$package
else
    printf 'figure: zip size %s bytes (%.1f MiB)\n' "$(stat -c %s "$package")" \
        "$(awk -v s="$(stat -c %s "$package")" 'BEGIN { print s / 1048576 }')"
    mkdir "$work/unzipped"
    (cd "$work/unzipped" && cmake -E tar xf "$package") || die "cannot unpack $package"
    app=$(find "$work/unzipped" -mindepth 1 -maxdepth 1 -type d | head -1)
fi
[[ -f "$app/zelk.exe" ]] || die "no zelk.exe in $package"

unset DISPLAY WAYLAND_DISPLAY
make_prefix "$work/prefix"
# One Wine server for all runs, as on a machine where Wine is already up.
wineserver -p

head -c $((size_kib * 1024)) /dev/urandom >"$work/firmware.bin"
address=127.$((16 + $$ % 200)).$((($$ / 200) % 256)).2
start_ready sim_pid line "$native/sim/zelk-sim" --device "$address,flash=$((64 * 1024 * 1024))" \
    --log "$work/sim.log" || die "zelk-sim did not start on $address"

# One upload of FILE: prints "UPLOAD_MS WALL_MS".
upload() { # file, command...
    local file=$1 began ended json
    shift
    began=$(date +%s%N)
    json=$("$@" --json firmware "$address" "$file") || die "upload failed: $json"
    ended=$(date +%s%N)
    echo "$(sed -n 's/.*"milliseconds": \([0-9]*\).*/\1/p' <<<"$json" | head -1) $(((ended - began) / 1000000))"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() { # label, file, command...
    local label=$1 i
    shift
    : >"$work/$label"
    for ((i = 0; i < runs; i++)); do
        upload "$@" >>"$work/$label"
    done
}
say "$runs uploads of $size_kib KiB to zelk-sim on $address from each side"
measure linux "$work/firmware.bin" "$native/cli/zelk"
measure windows "$(winepath -w "$work/firmware.bin" 2>/dev/null)" "$wine" "$app/zelk.exe"

linux_upload=$(cut -d' ' -f1 "$work/linux" | median)
linux_wall=$(cut -d' ' -f2 "$work/linux" | median)
windows_upload=$(cut -d' ' -f1 "$work/windows" | median)
windows_wall=$(cut -d' ' -f2 "$work/windows" | median)
awk -v lu="$linux_upload" -v lw="$linux_wall" -v wu="$windows_upload" -v ww="$windows_wall" \
    -v kib="$size_kib" 'BEGIN {
    printf "figure: Linux zelk       upload %6d ms (%.0f KiB/s), whole run %6d ms\n", lu, kib * 1000 / lu, lw
    printf "figure: zelk.exe (Wine)  upload %6d ms (%.0f KiB/s), whole run %6d ms\n", wu, kib * 1000 / wu, ww
    printf "figure: ratio Windows/Linux: upload %.2f (goal at most 1.5), whole run %.2f\n", wu / lu, ww / lw
}'
