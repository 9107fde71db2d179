#!/usr/bin/env bash
# The part of `make test` that needs Qt for Windows: the window and zelk tests built for
# Windows and run under Wine (scripts/test-windows-qt.sh), and the installer's test
# (scripts/test-windows-package.sh). Qt for Windows takes long to build, so `make test`
# never builds it: without the cached Qt these tests are left out, said in one line.
# Usage: scripts/test-windows-qt-if-built.sh [WINDOWS_BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")

qt=$("$root/scripts/build-qt-windows.sh" --print-prefix)
if [[ ! -f "$qt/.zelk-tool-built" ]]; then
    echo "Windows window and zelk tests left out: no Qt for Windows in $qt (make windows builds it)"
    exit 0
fi

export ZELK_QT_WINDOWS_PREFIX=$qt
if [[ -x "$root/scripts/test-windows-qt.sh" ]]; then
    "$root/scripts/test-windows-qt.sh"
else
    echo "Windows window and zelk tests left out: this checkout has no scripts/test-windows-qt.sh"
fi

shopt -s nullglob
installers=("$build"/zelk-tool-*-win64.exe)
if ((${#installers[@]})); then
    "$root/scripts/test-windows-package.sh" "$build"
else
    echo "Windows installer test left out: no installer in $build (make windows makes it)"
fi
