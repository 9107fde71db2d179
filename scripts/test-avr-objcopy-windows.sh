#!/usr/bin/env bash
# avr-objcopy.exe (the Windows build, under Wine) against Debian's avr-objcopy: a small AVR
# program compiled with avr-gcc, as ELF and as Intel HEX, must convert to the same bytes with
# both; a broken HEX file must fail with a message. The files sit in a folder with Cyrillic
# letters and spaces, as a user's would.
# Usage: scripts/test-avr-objcopy-windows.sh [PATH/TO/avr-objcopy.exe]
#   (default: the cached one of scripts/build-avr-objcopy-windows.sh)
set -euo pipefail
script_name=test-avr-objcopy-windows
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$("$root/scripts/build-avr-objcopy-windows.sh" --print-path)}

die() {
    printf '%s: %s\n' "$script_name" "$*" >&2
    exit 1
}
[[ -f "$exe" ]] || die "$exe is missing: scripts/build-avr-objcopy-windows.sh builds it"
for tool in avr-gcc avr-objcopy winepath wineserver; do
    command -v "$tool" >/dev/null || die "$tool is missing: run scripts/install-deps.sh"
done
wine=/usr/lib/wine/wine64
[[ -x "$wine" ]] || wine=$(command -v wine64) || die "wine64 is missing: run scripts/install-deps.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/zelk-objcopy-XXXXXX")
cleanup() {
    WINEPREFIX="$work/prefix" timeout 30 wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

files="$work/мои прошивки"
mkdir -p "$files"
cp "$exe" "$work/avr-objcopy.exe"
cat >"$files/blink.c" <<'C'
#include <avr/io.h>
volatile unsigned char counter = 5;
int main(void) { DDRB = 0x20; for (;;) { PORTB ^= 0x20; ++counter; } }
C
avr-gcc -mmcu=atmega328p -Os -o "$files/blink.elf" "$files/blink.c"
avr-objcopy -O ihex "$files/blink.elf" "$files/blink.hex"
avr-objcopy -I ihex -O binary "$files/blink.hex" "$work/hex-linux.bin"
avr-objcopy -I elf32-avr -O binary "$files/blink.elf" "$work/elf-linux.bin"
printf 'this is not intel hex\n' >"$files/broken.hex"

timeout 300 wineboot -i >"$work/wineboot.log" 2>&1 || die "wineboot failed: $(tail -5 "$work/wineboot.log")"
win() { winepath -w "$1" 2>/dev/null; }
convert() { # format, source, output
    timeout 120 "$wine" "$(win "$work/avr-objcopy.exe")" -I "$1" -O binary "$(win "$2")" "$(win "$3")"
}

failed=0
same() { # what, format, source, reference
    local out="$work/$1-windows.bin"
    if convert "$2" "$3" "$out" && cmp "$4" "$out"; then
        echo "ok: $1 converts to the same $(stat -c %s "$4") bytes as Debian's avr-objcopy"
    else
        echo "FAILED: $1 under Wine differs from Debian's avr-objcopy (or did not convert)"
        failed=$((failed + 1))
    fi
}
same hex ihex "$files/blink.hex" "$work/hex-linux.bin"
same elf elf32-avr "$files/blink.elf" "$work/elf-linux.bin"

code=0
convert ihex "$files/broken.hex" "$work/broken.bin" 2>"$work/broken.err" || code=$?
if ((code != 0)) && [[ -s "$work/broken.err" ]]; then
    echo "ok: a broken HEX file fails (exit code $code): $(head -1 "$work/broken.err")"
else
    echo "FAILED: a broken HEX file gave exit code $code and the message '$(cat "$work/broken.err")'"
    failed=$((failed + 1))
fi
((failed == 0))
