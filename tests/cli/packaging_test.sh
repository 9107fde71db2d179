#!/usr/bin/env bash
# The Debian package: built with CPack from the build tree, its files and declared
# dependencies checked with dpkg-deb; as root in CI it is installed with apt-get, the
# installed programs are run, and it is removed again.
set -euo pipefail

build=${1:?usage: packaging_test.sh BUILD_DIR}
work=$(mktemp -d)
installed=""
cleanup() {
    if [[ -n "$installed" ]]; then
        DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq --purge zelk-tool >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if ! cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack could not build the package"
fi
debs=("$work"/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
echo "built $(basename "$deb") ($(stat -c %s "$deb") bytes)"

[[ $(dpkg-deb -f "$deb" Package) == zelk-tool ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Architecture) == $(dpkg --print-architecture) ]] || fail "architecture"

contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/zelk-tool ./usr/bin/zelk ./usr/bin/zelk-sim \
    ./usr/share/applications/zelk-tool.desktop \
    ./usr/share/icons/hicolor/scalable/apps/zelk-tool.svg; do
    grep -q " $file\$" <<<"$contents" || fail "$file is not in the package"
done
for program in zelk-tool zelk zelk-sim; do
    grep -E "^-rwxr-xr-x .* ./usr/bin/$program\$" <<<"$contents" >/dev/null ||
        fail "/usr/bin/$program is not executable by everyone"
done
# Nothing of the build tree or the tests goes along.
if grep -E "gtest|/tests?/|build-|\.a\$" <<<"$contents"; then
    fail "build or test files in the package"
fi

# The libraries of every program are declared (dpkg-shlibdeps); the icons are compiled-in
# pictures, so no image plugin is needed.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libc6 libstdc++6 libgcc-s1 libqt6core6 libqt6gui6 libqt6widgets6 zlib1g; do
    [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
        fail "Depends lacks $package"
done
grep -q "binutils-avr" <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "Recommends lacks binutils-avr"

# The desktop entry starts the installed program with the installed icon.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/zelk-tool.desktop >"$work/entry"
grep -qx "Exec=zelk-tool" "$work/entry" || fail "desktop entry Exec"
grep -qx "Icon=zelk-tool" "$work/entry" || fail "desktop entry Icon"

if [[ ${CI:-} != true ]]; then
    echo "not in CI: the package is checked but not installed on this machine"
    exit 0
fi
if [[ $(id -u) -ne 0 ]]; then
    fail "installing the package needs root, and CI runs as root"
fi
if dpkg-query -W -f='${Status}' zelk-tool 2>/dev/null | grep -q "install ok installed"; then
    fail "zelk-tool is installed already; the test would replace it"
fi
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get install"; }
/usr/bin/zelk --help | head -1 | grep -q "^Usage: zelk" || fail "installed zelk --help"
/usr/bin/zelk-sim --help >/dev/null || fail "installed zelk-sim --help"
ldd /usr/bin/zelk-tool | grep -q "not found" && fail "zelk-tool has unresolved libraries"
echo "installed, ran zelk --help, removing"
exit 0
