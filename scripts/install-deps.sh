#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
# With --windows, also what `make windows` needs to build Qt and avr-objcopy for Windows from
# Debian's source packages and to make the zip and the installer.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
    qt6-translations-l10n
    zlib1g-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
    binutils-avr gcc-avr avr-libc
    gzip iproute2 nftables
    xvfb xauth x11-apps imagemagick
    # Real clicks and keys on the Windows program under Wine, and the clipboard that types its
    # Cyrillic paths (scripts/test-windows-e2e.sh).
    xdotool xclip
    clang libclang-rt-14-dev
    # The core built for Windows and Wine to run its tests (scripts/test-windows.sh).
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
)
if [[ "${1:-}" == --windows ]]; then
    # apt-get source unpacks with dpkg-source; nsis makes the installer; xwininfo (x11-utils)
    # finds the program's window on the virtual display.
    packages+=(dpkg-dev patch xz-utils nsis x11-utils)
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "Need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
