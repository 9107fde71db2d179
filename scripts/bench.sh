#!/usr/bin/env bash
# Runs every benchmark program of a build and prints its figures.
#   scripts/bench.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
found=0
while IFS= read -r program; do
    found=1
    echo "== $(basename "$program")"
    "$program"
    echo
done < <(find "$build/bench" -type f -perm -u+x -name 'bench_*' | sort)
((found)) || { echo "no benchmark programs under $build/bench" >&2; exit 1; }
