#!/usr/bin/env bash
# Builds Qt (Core, Gui, Widgets, Test, the windows platform plugin and the styles) for 64-bit
# Windows from Debian's own source package qt6-base, with MinGW-w64 (posix thread model),
# and installs it into a cache folder outside the checkout:
#   ~/.cache/zelk-tool/qt-VERSION-mingw64-HASH   (HASH: of the options, patches, compiler)
# It is built once per machine: a second run finds the stamp and only prints the folder.
# The build runs under `nice` (ZELK_NICE, default 15) and takes long (see README).
#
# Usage: scripts/build-qt-windows.sh [--print-prefix]
#   --print-prefix  prints the folder this machine's build goes to (or is in) and stops.
# The last line printed is the installed folder.
set -euo pipefail
script_name=build-qt-windows
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=windows-build-common.sh
source "$root/scripts/windows-build-common.sh"

toolchain=$root/cmake/toolchain-mingw64-qt.cmake
patches=("$root/packaging/windows/qt6-base-isSoftwareGl-guard.patch")
for file in "$toolchain" "${patches[@]}"; do
    [[ -f "$file" ]] || die "$file is missing"
done

command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
    die "x86_64-w64-mingw32-g++-posix is missing: run scripts/install-deps.sh"
# The host tools (moc, uic, rcc) come from the Linux Qt, so the source must be the same
# Debian version.
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null) ||
    die "qt6-base-dev-tools is missing: run scripts/install-deps.sh"
upstream=${host_version%%+*}
upstream=${upstream%%-*}

options=(
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_png=OFF
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF
    # Debian's source leaves out the Wintab header the tablet support needs.
    -DFEATURE_tabletevent=OFF
)
# What makes one build differ from another: the source version, the options, the patches and
# the compiler. (Not the toolchain file's text: it also serves the programs' build.)
hash=$({
    echo "$host_version"
    printf '%s\n' "${options[@]}"
    cat "${patches[@]}"
    x86_64-w64-mingw32-g++-posix --version | head -1
} | short_hash)
prefix=$zelk_cache_root/qt-$upstream-mingw64-$hash
stamp=$prefix/.zelk-tool-built
work=$zelk_cache_root/work/qt-$upstream-mingw64-$hash

if [[ "${1:-}" == --print-prefix ]]; then
    echo "$prefix"
    exit 0
fi
if [[ -f "$stamp" ]]; then
    say "Qt $upstream for Windows is already built"
    echo "$prefix"
    exit 0
fi

command -v ninja >/dev/null || die "ninja is missing: run scripts/install-deps.sh"
renice -n "${ZELK_NICE:-15}" -p $$ >/dev/null || true
build_lock "qt-$upstream-mingw64-$hash"

total=$SECONDS
say "building Qt $upstream for Windows into $prefix (work folder $work)"
stage "source entries" ensure_debian_sources qt6-base
stage "fetching qt6-base $host_version" fetch_source qt6-base "$host_version" "$work/source"
src=$work/source/tree

stage "patching" apply_source_patches "$src" "${patches[@]}"

configure() {
    cmake -S "$src" -B "$work/build" -G Ninja --toolchain "$toolchain" \
        -DZELK_QT_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
        "${options[@]}" >"$work/configure.log" 2>&1 || {
        tail -30 "$work/configure.log" >&2
        return 1
    }
}
stage "configuring (log: $work/configure.log)" configure

build() {
    # ninja prints one [step/total] line per step: the progress.
    cmake --build "$work/build" --parallel "$(nproc)"
}
stage "building" build

install_qt() {
    rm -rf "$prefix"
    cmake --install "$work/build" >"$work/install.log" 2>&1 || {
        tail -30 "$work/install.log" >&2
        return 1
    }
    [[ -f "$prefix/bin/Qt6Widgets.dll" && -f "$prefix/plugins/platforms/qwindows.dll" ]] || {
        echo "the installed folder lacks Qt6Widgets.dll or qwindows.dll" >&2
        return 1
    }
    date -u +%FT%TZ >"$stamp"
}
stage "installing" install_qt

# The work folder (source and objects, several GB) is only needed to resume a broken build.
rm -rf "$work"
took=$((SECONDS - total))
say "Qt $upstream for Windows built in $((took / 60)) min $((took % 60)) s"
echo "$prefix"
