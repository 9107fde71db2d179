#!/usr/bin/env bash
# The core built for Windows (MinGW-w64 cross build) and its tests run under Wine:
#   1. windows_core_tests.exe: codec tables, the Winsock socket on loopback, the interface
#      list, the Windows paths and the file-system image of a real folder;
#   2. windows_sim_tests.exe: every request/reply exchange and uploads against zelk-sim,
#      which runs natively on 127.0.0.2-4; the uploads are compared byte for byte with what
#      the simulator stored;
#   3. the image of one folder made by the Linux build and by the Windows build: the same
#      bytes.
# Everything stays on loopback. Usage: scripts/test-windows.sh [NATIVE_BUILD_DIR]
# (default "build"; the cross build goes to NATIVE_BUILD_DIR/windows-core).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
native=$(realpath -m "${1:-$root/build}")
cross="$native/windows-core"
werror=${ZELK_WERROR:-OFF}
run_limit=300 # seconds for each Windows program

# The three simulated devices (loopback only) on NET.2 to NET.4, the first of these networks
# whose addresses are free, and what the tests expect of the first device.
sim_networks=(127.0.0 127.0.9 127.0.10)
device_name="Станок-1"
device_startup=0001101120210001101120210020

say() { printf '== %s\n' "$*"; }
die() {
    printf 'test-windows: %s\n' "$*" >&2
    exit 1
}

# --- tools -----------------------------------------------------------------------------
command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
    die "x86_64-w64-mingw32-g++-posix is missing: run scripts/install-deps.sh (make deps)"
[[ -f /usr/x86_64-w64-mingw32/lib/libz.a ]] ||
    die "the MinGW zlib (libz-mingw-w64-dev) is missing: run scripts/install-deps.sh"
[[ -f /usr/src/googletest/CMakeLists.txt ]] ||
    die "the GoogleTest sources (googletest) are missing: run scripts/install-deps.sh"
if [[ -x /usr/lib/wine/wine64 ]]; then
    wine=/usr/lib/wine/wine64
elif command -v wine64 >/dev/null; then
    wine=$(command -v wine64)
else
    die "wine64 is missing: run scripts/install-deps.sh"
fi
command -v winepath >/dev/null || die "winepath (package wine) is missing: run scripts/install-deps.sh"

# --- builds ----------------------------------------------------------------------------
generator=Ninja
command -v ninja >/dev/null || generator="Unix Makefiles"
if [[ ! -f "$native/CMakeCache.txt" ]]; then
    say "configuring the native build in $native"
    cmake -S "$root" -B "$native" -G "$generator" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZELK_WERROR="$werror" >/dev/null
fi
say "native: zelk-sim and image_of_folder"
cmake --build "$native" -j2 --target zelk-sim image_of_folder >/dev/null
sim="$native/sim/zelk-sim"
native_image="$native/tests/windows/image_of_folder"
[[ -x "$sim" && -x "$native_image" ]] || die "the native build did not give $sim and $native_image"

say "cross build for Windows in $cross"
cmake -S "$root" -B "$cross" -G "$generator" \
    --toolchain "$root/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DZELK_GUI=OFF -DZELK_BENCHMARKS=OFF -DZELK_TESTS=ON \
    -DZELK_WERROR="$werror" >/dev/null
cmake --build "$cross" -j2 --target windows_core_tests windows_sim_tests image_of_folder
exe_dir="$cross/tests/windows"

# --- Wine, private and without a display -----------------------------------------------
work=$(mktemp -d "${TMPDIR:-/tmp}/zelk-windows-XXXXXX")
sim_pid=
cleanup() {
    if [[ -n "$sim_pid" ]]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    # Ends only the wineserver of this private prefix.
    WINEPREFIX="$work/prefix" timeout 30 wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
say "making the Wine prefix"
start=$SECONDS
timeout 300 wineboot -i >"$work/wineboot.log" 2>&1 ||
    die "wineboot failed: $(tail -5 "$work/wineboot.log")"
say "Wine prefix ready in $((SECONDS - start)) s"

winpath() { winepath -w "$1" 2>/dev/null; }

passed=0
failed=0
step() { # name, command...
    local name=$1
    shift
    say "$name"
    if "$@"; then
        passed=$((passed + 1))
        say "$name: passed"
    else
        failed=$((failed + 1))
        say "$name: FAILED"
    fi
}

# --- 1. on its own ---------------------------------------------------------------------
step "windows_core_tests.exe under Wine" timeout "$run_limit" "$wine" "$exe_dir/windows_core_tests.exe"

# --- 2. against zelk-sim ---------------------------------------------------------------
store="$work/store"
mkdir -p "$store"
# Starts the simulator on NET.2-4 and waits for its "ready" line; its exit code otherwise
# (1: an address is taken).
start_sim() {
    device=$1.2 silent=$1.3 failing=$1.4
    coproc SIM {
        exec "$sim" --device "$device,name=$device_name,startup=$device_startup" \
            --device "$silent,silent=all" --device "$failing,error-at=1:4" \
            --store "$store" --log "$work/sim.log" 2>"$work/sim.err"
    }
    sim_pid=$SIM_PID
    local line
    while IFS= read -r -t 10 -u "${SIM[0]}" line; do
        [[ "$line" == ready ]] && return 0
    done
    kill "$sim_pid" 2>/dev/null || true
    local code=0
    wait "$sim_pid" 2>/dev/null || code=$?
    sim_pid=
    return $((code == 0 ? 9 : code))
}
sim_code=1
for net in "${sim_networks[@]}"; do
    sim_code=0
    start_sim "$net" || sim_code=$?
    ((sim_code == 1)) || break
done
((sim_code == 0)) || die "zelk-sim did not get ready (exit code $sim_code): $(cat "$work/sim.err")"

sim_tests() {
    ZELK_SIM_ADDRESS=$device ZELK_SIM_SILENT_ADDRESS=$silent ZELK_SIM_ERROR_ADDRESS=$failing \
        ZELK_SIM_STORE=$(winpath "$store") \
        timeout "$run_limit" "$wine" "$exe_dir/windows_sim_tests.exe"
}
step "windows_sim_tests.exe under Wine against zelk-sim on $device-${failing##*.}" sim_tests
kill "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
sim_pid=

# --- 3. one folder, one image, on both systems -----------------------------------------
same_image() {
    "$native_image" --make-fixture "$work/folder" &&
        "$native_image" "$work/folder" "$work/linux.img" &&
        timeout "$run_limit" "$wine" "$exe_dir/image_of_folder.exe" "$(winpath "$work/folder")" \
            "$(winpath "$work/windows.img")" &&
        cmp "$work/linux.img" "$work/windows.img" &&
        echo "both images: $(stat -c %s "$work/linux.img") bytes, identical"
}
step "the same folder's image on Linux and on Windows" same_image

echo "test-windows: $passed passed, $failed failed"
((failed == 0))
