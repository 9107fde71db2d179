#!/usr/bin/env bash
# `make windows`: everything for Windows from nothing, on Debian 12:
#   1. the packages it needs (scripts/install-deps.sh --windows);
#   2. Qt for Windows and avr-objcopy.exe, built once per machine into ~/.cache/zelk-tool
#      (scripts/build-qt-windows.sh, scripts/build-avr-objcopy-windows.sh);
#   3. zelk-tool.exe and zelk.exe (and zelk-sim.exe where the project builds it for
#      Windows) cross-built against that Qt in BUILD_DIR (default build-windows);
#   4. one folder that runs on its own: the programs, avr-objcopy.exe, the Qt DLLs they
#      import, the platform and style plugins, Qt's Russian translations and the MinGW
#      runtime DLLs; then zelk-tool-VERSION-win64.zip and zelk-tool-VERSION-win64.exe (NSIS
#      installer) made of it by CPack, in BUILD_DIR.
# Usage: scripts/make-windows.sh [BUILD_DIR]
set -euo pipefail
script_name=make-windows
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=windows-build-common.sh
source "$root/scripts/windows-build-common.sh"
build=$(realpath -m "${1:-$root/build-windows}")
werror=${ZELK_WERROR:-OFF}
host=x86_64-w64-mingw32
total=$SECONDS

"$root/scripts/install-deps.sh" --windows

# The two long builds print their own progress; a second run of either is a no-op.
"$root/scripts/build-qt-windows.sh"
qt=$("$root/scripts/build-qt-windows.sh" --print-prefix)
"$root/scripts/build-avr-objcopy-windows.sh"
objcopy=$("$root/scripts/build-avr-objcopy-windows.sh" --print-path)
[[ -f "$qt/.zelk-tool-built" && -f "$objcopy" ]] || die "Qt or avr-objcopy.exe is missing after the build"

configure() {
    mkdir -p "$build" || return 1
    local generator=Ninja
    command -v ninja >/dev/null || generator="Unix Makefiles"
    cmake -S "$root" -B "$build" -G "$generator" --toolchain "$root/cmake/toolchain-mingw64-qt.cmake" \
        -DZELK_QT_WINDOWS_PREFIX="$qt" -DCMAKE_PREFIX_PATH="$qt" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_BUILD_TYPE=Release -DZELK_TESTS=OFF -DZELK_BENCHMARKS=OFF \
        -DZELK_WERROR="$werror" >"$build/configure.log" 2>&1 || {
        tail -30 "$build/configure.log" >&2
        return 1
    }
}
stage "configuring the Windows build in $build" configure
stage "building the programs" cmake --build "$build" --parallel "$(nproc)"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n "$version" ]] || die "no project version in $build/CMakeCache.txt"
package_name=zelk-tool-$version-win64
folder=$build/package/$package_name

dll_folders=("$qt/bin" "$(dirname "$($host-g++-posix -print-file-name=libstdc++-6.dll)")" "/usr/$host/lib")

# Runs in stage's "||" context, where set -e does not act: every step checks itself.
assemble() {
    rm -rf "$folder" && mkdir -p "$folder/platforms" "$folder/styles" "$folder/translations" ||
        return 1
    local program
    for program in app/zelk-tool cli/zelk sim/zelk-sim; do
        if [[ -f "$build/$program.exe" ]]; then
            $host-strip -o "$folder/$(basename "$program").exe" "$build/$program.exe" || return 1
        else
            say "  $(basename "$program").exe is not built for Windows by this version: left out"
        fi
    done
    [[ -f "$folder/zelk-tool.exe" ]] || {
        echo "zelk-tool.exe was not built" >&2
        return 1
    }
    local qm=/usr/share/qt6/translations/qtbase_ru.qm
    [[ -f "$qm" ]] || {
        echo "$qm is missing (package qt6-translations-l10n)" >&2
        return 1
    }
    cp "$objcopy" "$folder/avr-objcopy.exe" &&
        cp "$qt/plugins/platforms/qwindows.dll" "$folder/platforms/" &&
        cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/" &&
        cp "$qm" "$folder/translations/" &&
        # Qt finds its plugins and translations relative to the program's folder.
        cp "$root/packaging/windows/qt.conf" "$folder/" || return 1

    # Every DLL the programs and plugins import, and what those import in turn.
    copy_imported_dlls "$folder" "${dll_folders[@]}" || return 1
    # The runtime and Qt DLLs carry symbols (libstdc++-6.dll is 23 MB with them, 2 MB
    # without); the programs need none of them.
    find "$folder" -iname '*.dll' -exec $host-strip --strip-unneeded {} + || return 1
    say "  $(find "$folder" -type f | wc -l) files, $(du -sh "$folder" | cut -f1) unpacked"
}
stage "putting the folder together ($folder)" assemble

packages() {
    cmake -S "$root/packaging/windows" -B "$build/package-project" \
        -DZELK_PACKAGE_FOLDER="$folder" -DZELK_VERSION="$version" >/dev/null &&
        cpack --config "$build/package-project/CPackConfig.cmake" -B "$build/package/cpack" >"$build/cpack.log" 2>&1 || {
        tail -30 "$build/cpack.log" >&2
        return 1
    }
    mv -f "$build/package/cpack/$package_name.zip" "$build/package/cpack/$package_name.exe" "$build/"
}
stage "making the zip and the installer" packages

took=$((SECONDS - total))
say "done in $((took / 60)) min $((took % 60)) s:"
ls -l "$build/$package_name.zip" "$build/$package_name.exe"
