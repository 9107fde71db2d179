#!/usr/bin/env bash
# The part of `make test` that needs Qt for Windows, run only when this machine has built it
# (make windows): Qt for Windows takes long to build, so `make test` never builds it, and
# says in one line when it leaves these tests out.
#   - the window, worker and zelk tests built for Windows, under Wine (test-windows-gui.sh);
#   - when `make windows` has made the packages: the installer (test-windows-package.sh) and
#     the zip end to end (test-windows-e2e.sh).
# Usage: scripts/test-windows-qt-if-built.sh [NATIVE_BUILD_DIR [WINDOWS_BUILD_DIR]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(realpath -m "${1:-$root/build}")
windows=$(realpath -m "${2:-$root/build-windows}")

qt=$("$root/scripts/build-qt-windows.sh" --print-prefix)
if [[ ! -f "$qt/.zelk-tool-built" ]]; then
    echo "Windows window and zelk tests left out: no Qt for Windows in $qt (make windows builds it)"
    exit 0
fi
export ZELK_QT_WINDOWS_PREFIX=$qt

failed=()
run() { # name, command...
    local name=$1
    shift
    "$@" || failed+=("$name")
}
run test-windows-gui "$root/scripts/test-windows-gui.sh" "$native"

shopt -s nullglob
zips=("$windows"/zelk-tool-*-win64.zip)
if ((${#zips[@]})); then
    run test-windows-package "$root/scripts/test-windows-package.sh" "$windows"
    code=0
    ZELK_NATIVE_BUILD=$native "$root/scripts/test-windows-e2e.sh" "${zips[0]}" || code=$?
    # 77: skipped, said on its own line (no root for the network namespaces outside CI).
    ((code == 0 || code == 77)) || failed+=(test-windows-e2e)
else
    echo "Windows package tests left out: no zip and installer in $windows (make windows makes them)"
fi

if ((${#failed[@]})); then
    echo "Windows tests failed: ${failed[*]}" >&2
    exit 1
fi
