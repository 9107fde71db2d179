# Shared by the scripts that run the Windows build under Wine (test-windows-gui.sh,
# test-windows-e2e.sh, bench-windows.sh). Sourced, not run; the caller sets script_name and
# root, and calls wine_cleanup from its exit trap.

say() { printf '== %s: %s\n' "$script_name" "$*"; }
die() {
    printf '%s: %s\n' "$script_name" "$*" >&2
    exit 1
}

# wine64 (not on the PATH on Debian 12) and winepath.
find_wine() {
    if [[ -x /usr/lib/wine/wine64 ]]; then
        wine=/usr/lib/wine/wine64
    elif command -v wine64 >/dev/null; then
        wine=$(command -v wine64)
    else
        die "wine64 is missing: run scripts/install-deps.sh"
    fi
    command -v winepath >/dev/null || die "winepath (package wine) is missing: run scripts/install-deps.sh"
    command -v wineserver >/dev/null || die "wineserver (package wine) is missing: run scripts/install-deps.sh"
}

# The Qt for Windows this machine has built (scripts/build-qt-windows.sh), or the one
# ZELK_QT_WINDOWS_PREFIX names; sets qt, or fails saying how to make it.
find_windows_qt() {
    qt=${ZELK_QT_WINDOWS_PREFIX:-}
    if [[ -z "$qt" && -x "$root/scripts/build-qt-windows.sh" ]]; then
        qt=$("$root/scripts/build-qt-windows.sh" --print-prefix)
    fi
    [[ -n "$qt" && -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ]] ||
        die "no Qt for Windows${qt:+ in $qt}: make it with 'make windows' (scripts/build-qt-windows.sh)"
    qt_toolchain=${ZELK_QT_TOOLCHAIN:-$root/cmake/toolchain-mingw64-qt.cmake}
    [[ -f "$qt_toolchain" ]] || die "the MinGW toolchain file for Qt builds ($qt_toolchain) is missing"
}

# Configures and builds the Windows programs against that Qt: windows_build DIR TESTS TARGET...
windows_build() {
    local dir=$1 tests=$2
    shift 2
    local generator=Ninja
    command -v ninja >/dev/null || generator="Unix Makefiles"
    cmake -S "$root" -B "$dir" -G "$generator" --toolchain "$qt_toolchain" \
        -DZELK_QT_WINDOWS_PREFIX="$qt" -DCMAKE_PREFIX_PATH="$qt" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_BUILD_TYPE=Release -DZELK_GUI=ON -DZELK_TESTS="$tests" -DZELK_BENCHMARKS=OFF \
        -DZELK_WERROR="${ZELK_WERROR:-OFF}" >"$dir.configure.log" 2>&1 || {
        tail -30 "$dir.configure.log" >&2
        die "configuring the Windows build in $dir failed (log: $dir.configure.log)"
    }
    cmake --build "$dir" --parallel 2 ${1:+--target "$@"} || die "the Windows build in $dir failed"
}

# The Windows form (Z:\...) of Linux paths, joined by ";": for WINEPATH.
windows_path_list() {
    local list= dir
    for dir in "$@"; do
        list+="${list:+;}$(winepath -w "$dir" 2>/dev/null)"
    done
    printf '%s' "$list"
}

# Where a program built against that Qt finds its DLLs when it runs from the build tree:
# Qt's own, the MinGW C++ runtime and winpthread. (Qt finds its plugins beside its own DLLs;
# Wine would not pass a QT_PLUGIN_PATH on anyway.)
export_runtime_path() {
    local runtime
    runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
    WINEPATH=$(windows_path_list "$qt/bin" "$runtime" /usr/x86_64-w64-mingw32/lib)
    export WINEPATH
}

# A private Wine prefix in DIR whose user has Cyrillic letters and a space in the name, so
# that the profile folder (the work folder ".Zelk", the temporary folder) has them too.
# Made without a display; its server is ended, since a server started without a display
# keeps windows going nowhere.
wine_user="Пётр Тестов"
make_prefix() {
    export WINEPREFIX=$1 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
    wine_prefixes+=("$1")
    local start=$SECONDS
    (unset DISPLAY WAYLAND_DISPLAY
        USER=$wine_user LOGNAME=$wine_user timeout 300 wineboot -i) >"$1.wineboot.log" 2>&1 ||
        die "wineboot failed: $(tail -5 "$1.wineboot.log")"
    timeout 30 wineserver -k 2>/dev/null || true
    export USER=$wine_user LOGNAME=$wine_user
    profile_unix="$1/drive_c/users/$wine_user"
    [[ -d "$profile_unix" ]] || die "the prefix has no profile folder $profile_unix"
    say "Wine prefix ready in $((SECONDS - start)) s (user \"$wine_user\")"
}

# Ends the Wine servers of the prefixes this script made (and only those).
wine_prefixes=()
wine_cleanup() {
    local p
    for p in "${wine_prefixes[@]}"; do
        WINEPREFIX=$p timeout 30 wineserver -k 2>/dev/null || true
    done
}

# Starts a program whose first stdout line is "ready..." and waits for that line (10 s):
# start_ready VAR_PID VAR_LINE COMMAND... The program's output goes on into a pipe that
# stays open; stop it by its pid.
start_ready() {
    local -n pid_var=$1 line_var=$2
    shift 2
    local fd
    exec {fd}< <(exec "$@")
    pid_var=$!
    line_var=
    if ! IFS= read -r -t 10 -u "$fd" line_var || [[ "$line_var" != ready* ]]; then
        kill "$pid_var" 2>/dev/null || true
        return 1
    fi
}
