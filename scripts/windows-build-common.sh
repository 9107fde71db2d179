# shellcheck shell=bash
# Shared by the scripts that build Windows parts from Debian's source packages
# (build-qt-windows.sh, build-avr-objcopy-windows.sh). Sourced, not run.

# Built parts live outside the checkout, once per machine.
zelk_cache_root=${ZELK_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zelk-tool}

say() { printf '== %s: %s\n' "$script_name" "$*"; }
die() {
    printf '%s: %s\n' "$script_name" "$*" >&2
    exit 1
}

# Runs one stage and reports how long it took: stage NAME COMMAND...
# Its locals are named for it alone: bash lets the command see them, and a plain "name" or
# "start" would hide the caller's variables of that name.
stage() {
    local stage_name=$1 stage_start=$SECONDS
    shift
    say "$stage_name ..."
    "$@" || die "$stage_name failed (exit code $?)"
    local stage_took=$((SECONDS - stage_start))
    say "$stage_name: done in $((stage_took / 60)) min $((stage_took % 60)) s"
}

as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    else
        command -v sudo >/dev/null || die "need root (or sudo) for: $*"
        sudo "$@"
    fi
}

# apt-get source needs a deb-src entry. The machine's Debian entry names the registry it
# already uses; the source entry copies it (URIs, Suites, Components, Signed-By) so that
# nothing else is ever contacted.
has_source_package() {
    # Whole output first: grep -q would end the pipe early and pipefail would call that a failure.
    local text
    text=$(apt-cache showsrc "$1" 2>/dev/null) || true
    [[ "$text" == *"Package: $1"* ]]
}
ensure_debian_sources() {
    if has_source_package "$1"; then
        return 0
    fi
    local main=/etc/apt/sources.list.d/debian.sources
    local entry=/etc/apt/sources.list.d/zelk-tool-deb-src.sources
    [[ -r "$main" ]] || die "$main is missing: cannot tell which Debian registry this machine uses"
    say "adding source entries ($entry) mirroring $main"
    local text
    # Each deb stanza of the main file becomes a deb-src stanza; comments are left out.
    text=$(awk '
        /^[[:space:]]*#/ { next }
        /^Types:/ { if ($0 ~ /[[:space:]]deb([[:space:]]|$)/) { keep = 1; print "Types: deb-src" } else keep = 0; next }
        /^[[:space:]]*$/ { if (keep) print ""; keep = 0; next }
        keep { print }
    ' "$main")
    [[ "$text" == *URIs:* ]] || die "found no deb entry with URIs in $main"
    printf '# Source packages from the same registry as %s (added by Zelk Tool'"'"'s Windows build).\n%s\n' \
        "$main" "$text" | as_root tee "$entry" >/dev/null
    as_root apt-get update -qq || die "apt-get update failed after adding $entry"
    has_source_package "$1" || die "the registry offers no source package $1"
}

# Fetches and unpacks one Debian source package version into DIR (once): fetch_source
# PACKAGE VERSION DIR. The unpacked tree ends up in DIR/tree.
fetch_source() {
    local package=$1 version=$2 dir=$3
    [[ -f "$dir/tree/.zelk-unpacked" ]] && return 0
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && apt-get source -q "$package=$version") ||
        die "apt-get source $package=$version failed"
    local tree
    tree=$(find "$dir" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -1)
    [[ -n "$tree" ]] || die "apt-get source left no $package-* folder in $dir"
    mv "$tree" "$dir/tree"
    # The downloaded archives are not needed once unpacked.
    rm -f "$dir"/*.tar.* "$dir"/*.dsc
    touch "$dir/tree/.zelk-unpacked"
}

# Applies each patch (-p1) to the source tree SRC unless it is already applied:
# apply_source_patches SRC PATCH...
apply_source_patches() {
    local src=$1 patch
    shift
    for patch in "$@"; do
        [[ -f "$patch" ]] || {
            echo "missing patch $patch" >&2
            return 1
        }
        if patch -d "$src" -p1 -R --dry-run -s -f <"$patch" >/dev/null 2>&1; then
            say "  already applied: $(basename "$patch")"
        else
            patch -d "$src" -p1 -s -f <"$patch" || return 1
            say "  applied: $(basename "$patch")"
        fi
    done
}

# One build of a kind at a time: a second `make windows` while the first still builds would
# otherwise work in the same folders. Held until the script ends. build_lock NAME
build_lock() {
    mkdir -p "$zelk_cache_root" || die "cannot make $zelk_cache_root"
    exec {zelk_lock_fd}>"$zelk_cache_root/$1.lock"
    flock -n "$zelk_lock_fd" ||
        die "another build of $1 is running (lock $zelk_cache_root/$1.lock); wait for it"
}

# The first 12 hex digits of the SHA-256 of the standard input.
short_hash() { sha256sum | cut -c1-12; }

# Copies into FOLDER every DLL that its .exe and .dll files import, and what those import in
# turn, from the first of DLL_FOLDERS that has it; Windows' own DLLs (those Wine provides,
# and the API sets) stay out. Fails naming a DLL found nowhere.
#   copy_imported_dlls FOLDER DLL_FOLDER...
copy_imported_dlls() {
    local folder=$1
    shift
    local system_dlls
    system_dlls=$(find /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows \
        -maxdepth 1 -iname '*.dll' -printf '%f\n' 2>/dev/null | tr '[:upper:]' '[:lower:]' | sort -u)
    [[ -n "$system_dlls" ]] || {
        echo "found no Wine DLLs to tell Windows' own DLLs apart (package wine64)" >&2
        return 1
    }
    local queue=() seen=" " file dll lower where dir
    mapfile -t queue < <(find "$folder" -iname '*.exe' -o -iname '*.dll')
    while ((${#queue[@]})); do
        file=${queue[0]}
        queue=("${queue[@]:1}")
        while IFS= read -r dll; do
            lower=${dll,,}
            [[ "$seen" == *" $lower "* ]] && continue
            seen+="$lower "
            [[ "$lower" == api-ms-win-* || "$lower" == ext-ms-* ]] && continue
            grep -qxF "$lower" <<<"$system_dlls" && continue
            where=
            for dir in "$@"; do
                [[ -f "$dir/$dll" ]] && where=$dir/$dll && break
            done
            [[ -n "$where" ]] || {
                echo "$(basename "$file") imports $dll, found neither in Windows nor in $*" >&2
                return 1
            }
            cp "$where" "$folder/" || return 1
            queue+=("$folder/$dll")
        done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
    done
}
