#!/usr/bin/env bash
# The window, worker and zelk tests of the Windows build, run under Wine:
#   1. the test programs of tests/workers, tests/ui and tests/dialogs, cross-built for
#      Windows against the Qt that scripts/build-qt-windows.sh made, each run under Wine on
#      Qt's offscreen platform; zelk-sim runs natively on loopback, started for them by
#      sim_broker;
#   2. the zelk tests (tests/cli) with zelk.exe under Wine in place of zelk: the same
#      exchanges, uploads, images and messages as on Linux. Left out, as they make no sense
#      on Windows: the parsers' unit tests (no program is run), the search in network
#      namespaces (the window's search in a namespace is in test-windows-e2e.sh), the
#      progress rows on a Linux pseudo-terminal, and fs-pack's cases of FIFOs, sockets,
#      devices and symbolic links.
# Everything in a private Wine prefix whose user (and so the profile and temporary folders)
# has Cyrillic letters and a space in the name. Nothing leaves loopback.
#
# Usage: scripts/test-windows-gui.sh [NATIVE_BUILD_DIR]
#   (default "build"; the Windows build goes to NATIVE_BUILD_DIR/windows-gui)
# Needs the cached Qt for Windows (make windows); ZELK_QT_WINDOWS_PREFIX names another one.
set -euo pipefail
script_name=test-windows-gui
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=wine-common.sh
source "$root/scripts/wine-common.sh"
native=$(realpath -m "${1:-$root/build}")
cross=$native/windows-gui
run_limit=600 # seconds for each test program

find_wine
find_windows_qt

# --- builds ----------------------------------------------------------------------------
cli_tests=(cli_test_device_commands cli_test_fs_image_files cli_test_timed_discovery
    cli_test_uploads cli_test_usage_errors)
if [[ -n "${ZELK_PRIVATE_NET:-}" ]]; then
    ip link set lo up || die "cannot bring loopback up in the private network"
else
    if [[ ! -f "$native/CMakeCache.txt" ]]; then
        say "configuring the native build in $native"
        cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DZELK_WERROR="${ZELK_WERROR:-OFF}" >/dev/null
    fi
    say "native: zelk-sim, sim_broker and the zelk tests"
    cmake --build "$native" --parallel 2 --target zelk-sim sim_broker "${cli_tests[@]}" \
        >/dev/null || die "the native build failed"
    say "Windows build against $qt in $cross"
    windows_build "$cross" ON
    # As root, the tests run in a network namespace of their own with loopback only, so
    # that nothing they send can leave the machine whatever a program under Wine does.
    if [[ $(id -u) -eq 0 ]] && command -v unshare >/dev/null; then
        say "running the tests in a private network namespace (loopback only)"
        exec unshare --net env ZELK_PRIVATE_NET=1 "$0" "$@"
    fi
fi

# --- Wine ------------------------------------------------------------------------------
work=$(mktemp -d "${TMPDIR:-/tmp}/zelk-windows-gui-XXXXXX")
broker_pid=
cleanup() {
    if [[ -n "$broker_pid" ]]; then
        kill "$broker_pid" 2>/dev/null || true
        wait "$broker_pid" 2>/dev/null || true
    fi
    wine_cleanup
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

unset DISPLAY WAYLAND_DISPLAY
make_prefix "$work/prefix"
# One server for the whole run, instead of one per started program; started before anything
# else of Wine's (winepath too) would start a short-lived one.
wineserver -p
export_runtime_path
start_ready broker_pid line "$native/tests/windows/sim_broker" "$native/sim/zelk-sim" ||
    die "sim_broker did not start"
export ZELK_SIM_BROKER=127.0.0.1:${line#ready }

passed=0
failed=0
failures=()
step() { # name, command...
    local name=$1
    shift
    say "$name"
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failures+=("$name")
        say "$name: FAILED"
    fi
}

# --- 1. the Windows test programs -------------------------------------------------------
# The window's firmware command converts with the avr-objcopy.exe built for the package.
if [[ -z "${ZELK_AVR_OBJCOPY:-}" && -x "$root/scripts/build-avr-objcopy-windows.sh" ]]; then
    ZELK_AVR_OBJCOPY=$("$root/scripts/build-avr-objcopy-windows.sh" --print-path 2>/dev/null || true)
fi
if [[ -f "${ZELK_AVR_OBJCOPY:-}" ]]; then
    # zelk.exe looks for it in its own folder, as in the package.
    cp "$ZELK_AVR_OBJCOPY" "$cross/cli/avr-objcopy.exe"
    export ZELK_AVR_OBJCOPY
    ZELK_AVR_OBJCOPY=$(winepath -w "$ZELK_AVR_OBJCOPY" 2>/dev/null)
else
    say "no avr-objcopy.exe (make windows builds it): the HEX conversion tests are left out"
    unset ZELK_AVR_OBJCOPY
fi
programs=$(cd "$cross/tests" && find workers ui dialogs -maxdepth 1 -name '*.exe' -type f | sort)
[[ -n "$programs" ]] || die "the Windows build made no test programs in $cross/tests"
# Under Wine a Qt Test program's own output does not reach the terminal: it writes its
# results to a file, shown here.
run_test_program() { # program
    local name results args=(-platform offscreen) code=0
    name=$(basename "$1" .exe)
    results=$work/results/$name.txt
    # Qt Test programs are named *_test_*; the others are GoogleTest programs.
    [[ "$name" == *_test_* ]] && args+=(-o "$(winepath -w "$results" 2>/dev/null),txt")
    timeout "$run_limit" "$wine" "$cross/tests/$1" "${args[@]}" || code=$?
    if [[ -f "$results" ]]; then
        if ((code == 0)); then
            grep -E '^Totals' "$results" || true
        else
            grep -vE '^(PASS|QWARN|QDEBUG|QINFO)' "$results" | grep -vE 'This plugin does not support' || true
        fi
    fi
    return "$code"
}
mkdir -p "$work/results"
for program in $programs; do
    # Offscreen, as the Linux suite runs them. Wine passes no QT_* variable on to Windows
    # programs, so the platform goes as an argument (Qt Test takes it; GoogleTest and
    # QCoreApplication leave it alone).
    step "$(basename "$program") under Wine" run_test_program "$program"
done

# --- 2. zelk.exe in the zelk tests ------------------------------------------------------
export ZELK_EXE=$cross/cli/zelk.exe ZELK_WINE=$wine
[[ -f "$ZELK_EXE" ]] || die "the Windows build made no $ZELK_EXE"
# Wine starts in a folder of its Z: drive, so that the tests' Linux paths reach the files.
cd "$work"
# Left out: the fs-pack targets and folder entries that only Linux has (FIFOs, sockets,
# devices, symbolic links; under Wine a Linux link looks like the file it names).
unix_only='FsPackLinks.*:PackTargetDevice.*:PackTargetInRussian.*:Kinds/PackTarget.*link*'
unix_only+=':Kinds/PackTarget.*/fifo:Kinds/PackTarget.*/socket'
for program in "${cli_tests[@]}"; do
    step "$program with zelk.exe under Wine" \
        timeout "$run_limit" "$native/tests/cli/$program" \
        --gtest_filter="${ZELK_WINDOWS_CLI_FILTER:-*-$unix_only}"
done

echo "$script_name: $passed passed, $failed failed${failures:+ (${failures[*]})}"
((failed == 0))
