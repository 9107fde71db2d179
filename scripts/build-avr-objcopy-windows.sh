#!/usr/bin/env bash
# Builds avr-objcopy.exe (64-bit Windows, target AVR) from Debian's own binutils source
# package with MinGW-w64, and installs it into a cache folder outside the checkout:
#   ~/.cache/zelk-tool/avr-objcopy-VERSION-mingw64-HASH/avr-objcopy.exe
# Built once per machine: a second run finds it and only prints the path. Only objcopy is
# made (bfd, libiberty and the binutils folder); it is linked statically so that it runs
# beside the programs without any DLL of its own. Runs under `nice` (ZELK_NICE, default 15).
#
# Usage: scripts/build-avr-objcopy-windows.sh [--print-path]
# The last line printed is the path of avr-objcopy.exe.
set -euo pipefail
script_name=build-avr-objcopy-windows
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=windows-build-common.sh
source "$root/scripts/windows-build-common.sh"

# The same binutils version as the machine's own.
version=$(dpkg-query -W -f='${Version}' binutils 2>/dev/null) ||
    die "binutils is missing: run scripts/install-deps.sh"
upstream=${version%%-*}
host=x86_64-w64-mingw32

configure_options=(
    "--host=$host" --target=avr --prefix=/zelk-unused
    --disable-gdb --disable-gdbserver --disable-ld --disable-gold --disable-gas --disable-sim
    --disable-gprof --disable-libdecnumber --disable-readline --disable-nls --disable-werror
    --disable-shared --disable-plugins --without-debuginfod --without-zstd
    # Without texinfo the bfd documentation step would stop the build (see the make calls).
    MAKEINFO=true
    "CC=$host-gcc-posix" "CXX=$host-g++-posix"
    "CFLAGS=-O2" "LDFLAGS=-static -static-libgcc"
)
patches=("$root/packaging/windows/binutils-bfdio-acp.patch")
resource=$root/packaging/windows/avr-objcopy.rc
manifest=$root/packaging/windows/avr-objcopy-utf8.manifest
# The work folder (source, configured tree) depends on the source and the options; the
# result also on the patches (make recompiles what they touch) and the manifest.
build_hash=$({
    echo "$version"
    printf '%s\n' "${configure_options[@]}"
} | short_hash)
for file in "${patches[@]}" "$resource" "$manifest"; do
    [[ -f "$file" ]] || die "$file is missing"
done
hash=$(cat <(echo "$build_hash") "${patches[@]}" "$resource" "$manifest" | short_hash)
folder=$zelk_cache_root/avr-objcopy-$upstream-mingw64-$hash
program=$folder/avr-objcopy.exe
work=$zelk_cache_root/work/avr-objcopy-$upstream-mingw64-$build_hash

if [[ "${1:-}" == --print-path ]]; then
    echo "$program"
    exit 0
fi
if [[ -f "$program" ]]; then
    say "avr-objcopy.exe is already built"
    echo "$program"
    exit 0
fi

command -v $host-gcc-posix >/dev/null || die "$host-gcc-posix is missing: run scripts/install-deps.sh"
renice -n "${ZELK_NICE:-15}" -p $$ >/dev/null || true
build_lock "avr-objcopy-$upstream-mingw64-$build_hash"

total=$SECONDS
say "building avr-objcopy.exe from binutils $version into $folder"
stage "source entries" ensure_debian_sources binutils
stage "fetching binutils $version" fetch_source binutils "$version" "$work/source"
src=$work/source/tree

stage "patching" apply_source_patches "$src" "${patches[@]}"

configure() {
    mkdir -p "$work/build"
    (cd "$work/build" && "$src/configure" "${configure_options[@]}") >"$work/configure.log" 2>&1 || {
        tail -30 "$work/configure.log" >&2
        return 1
    }
}
[[ -f "$work/build/Makefile" ]] || stage "configuring (log: $work/configure.log)" configure

build() {
    # bfd and libiberty, then objcopy alone out of the binutils folder.
    # MAKEINFO=true for make too: the sub-configures find no makeinfo and the bfd manual
    # would stop the build.
    # The manifest that gives objcopy the UTF-8 code page goes in with the final link.
    make -C "$work/build" -j"$(nproc)" MAKEINFO=true configure-binutils all-bfd all-libiberty \
        all-libsframe >"$work/build.log" 2>&1 &&
        $host-windres --include-dir "$(dirname "$manifest")" -o "$work/build/utf8-manifest.o" \
            "$resource" >>"$work/build.log" 2>&1 &&
        rm -f "$work/build/binutils/objcopy.exe" &&
        make -C "$work/build/binutils" -j"$(nproc)" MAKEINFO=true objcopy.exe \
            "objcopy_LDADD=\$(LDADD) $work/build/utf8-manifest.o" >>"$work/build.log" 2>&1 || {
        tail -30 "$work/build.log" >&2
        return 1
    }
}
stage "building objcopy (log: $work/build.log)" build

strip_program() {
    local built=$work/build/binutils/objcopy.exe
    [[ -f "$work/build/binutils/.libs/objcopy.exe" ]] && built=$work/build/binutils/.libs/objcopy.exe
    [[ -f "$built" ]] || {
        echo "the build left no objcopy.exe" >&2
        return 1
    }
    $host-strip -o "$work/avr-objcopy.exe" "$built"
}
stage "stripping" strip_program
# Cached only once it converts like Debian's avr-objcopy.
stage "checking it under Wine" "$root/scripts/test-avr-objcopy-windows.sh" "$work/avr-objcopy.exe"
mkdir -p "$folder"
mv "$work/avr-objcopy.exe" "$program.part"
mv "$program.part" "$program"
rm -rf "$work"
took=$((SECONDS - total))
say "avr-objcopy.exe built in $((took / 60)) min $((took % 60)) s"
echo "$program"
