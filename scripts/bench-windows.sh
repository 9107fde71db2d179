#!/usr/bin/env bash
# Benchmark (figures printed, nothing asserted): uploads to the same zelk-sim device on
# loopback from Windows programs under Wine against the same from Linux. Each side runs
# RUNS uploads; the medians are compared as a ratio (goal: at most 1.5):
#   1. the device link's upload loop alone (upload_timing, built natively and with the
#      MinGW cross build of the core): what Wine's sockets cost, with nothing else;
#   2. zelk.exe of the Windows package against the Linux zelk: the upload itself (the
#      milliseconds zelk reports in --json) and the whole run of the program (Wine's start
#      included); with the zip's size. Left out, saying so, when there is no package yet.
#
# Usage: scripts/bench-windows.sh [ZIP_OR_FOLDER]
#   default: the newest build-windows/zelk-tool-*-win64.zip. ZELK_NATIVE_BUILD (default
#   "build") is the native build (its windows-core folder the cross build); RUNS (default 5)
#   and SIZE_KIB (default 1024) set the runs and the image size.
set -euo pipefail
script_name=bench-windows
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=wine-common.sh
source "$root/scripts/wine-common.sh"
native=$(realpath -m "${ZELK_NATIVE_BUILD:-$root/build}")
cross=$native/windows-core
runs=${RUNS:-5}
size_kib=${SIZE_KIB:-1024}
find_wine

package=${1:-}
if [[ -z "$package" ]]; then
    package=$(ls -t "$root"/build-windows/zelk-tool-*-win64.zip 2>/dev/null | head -1 || true)
fi
[[ -z "$package" || -e "$package" ]] || die "no package at $package"
[[ -z "$package" ]] || package=$(realpath "$package")

# --- builds ----------------------------------------------------------------------------
generator=Ninja
command -v ninja >/dev/null || generator="Unix Makefiles"
if [[ ! -f "$native/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$native" -G "$generator" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$native" --parallel 2 --target zelk-sim zelk upload_timing >/dev/null ||
    die "the native build failed"
# The same cross build as scripts/test-windows.sh makes.
cmake -S "$root" -B "$cross" -G "$generator" --toolchain "$root/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DZELK_GUI=OFF -DZELK_BENCHMARKS=OFF -DZELK_TESTS=ON \
    -DZELK_WERROR="${ZELK_WERROR:-OFF}" >/dev/null || die "configuring the cross build failed"
cmake --build "$cross" --parallel 2 --target upload_timing >/dev/null || die "the cross build failed"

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

unset DISPLAY WAYLAND_DISPLAY
make_prefix "$work/prefix"
# One Wine server for all runs, as on a machine where Wine is already up.
wineserver -p

address=127.$((16 + $$ % 200)).$((($$ / 200) % 256)).2
start_ready sim_pid line "$native/sim/zelk-sim" --device "$address,flash=$((64 * 1024 * 1024))" \
    --log "$work/sim.log" || die "zelk-sim did not start on $address"
say "$runs uploads of $size_kib KiB ($((size_kib * 2)) blocks) to zelk-sim on $address from each side"
say "machine load now: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
repeat() { # file, command...: the first word of each run's output, one a line
    local file=$1 i out
    shift
    : >"$file"
    for ((i = 0; i < runs; i++)); do
        out=$("$@") || die "a run failed: $*"
        echo "$out" >>"$file"
    done
}
ratio_line() { # label, linux_ms, windows_ms
    awk -v l="$2" -v w="$3" -v label="$1" -v kib="$size_kib" 'BEGIN {
        printf "figure: %-24s Linux %6d ms (%5.0f KiB/s)   Wine %6d ms (%5.0f KiB/s)   ratio %.2f (goal at most 1.5)\n",
            label, l, kib * 1000 / (l > 0 ? l : 1), w, kib * 1000 / (w > 0 ? w : 1), w / (l > 0 ? l : 1)
    }'
}

# --- 1. the upload loop alone ------------------------------------------------------------
repeat "$work/loop.linux" "$native/tests/windows/upload_timing" "$address" "$size_kib"
repeat "$work/loop.windows" "$wine" "$cross/tests/windows/upload_timing.exe" "$address" "$size_kib"
ratio_line "upload loop" "$(cut -d' ' -f1 "$work/loop.linux" | median)" \
    "$(cut -d' ' -f1 "$work/loop.windows" | median)"

# --- 2. zelk.exe of the package ---------------------------------------------------------
if [[ -z "$package" ]]; then
    say "no build-windows/zelk-tool-*-win64.zip (make windows): the zelk.exe figures are left out"
    exit 0
fi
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

head -c $((size_kib * 1024)) /dev/urandom >"$work/firmware.bin"
# One run of zelk: prints "UPLOAD_MS WALL_MS".
zelk_run() { # file, command...
    local file=$1 began ended json
    shift
    began=$(date +%s%N)
    json=$("$@" --json firmware "$address" "$file") || die "upload failed: $json"
    ended=$(date +%s%N)
    echo "$(sed -n 's/.*"milliseconds": \([0-9]*\).*/\1/p' <<<"$json" | head -1) $(((ended - began) / 1000000))"
}
repeat "$work/zelk.linux" zelk_run "$work/firmware.bin" "$native/cli/zelk"
repeat "$work/zelk.windows" zelk_run "$(winepath -w "$work/firmware.bin" 2>/dev/null)" \
    "$wine" "$app/zelk.exe"
ratio_line "zelk firmware: upload" "$(cut -d' ' -f1 "$work/zelk.linux" | median)" \
    "$(cut -d' ' -f1 "$work/zelk.windows" | median)"
ratio_line "zelk firmware: whole run" "$(cut -d' ' -f2 "$work/zelk.linux" | median)" \
    "$(cut -d' ' -f2 "$work/zelk.windows" | median)"
