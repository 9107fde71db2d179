#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   scripts/fuzz.sh [--seconds N] [--build DIR] [NAME...]
# The suite runs a short round; `scripts/fuzz.sh --seconds 600` is the long one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=15
build="$root/build-fuzz"
names=()
while (($#)); do
    case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h|--help) sed -n 2,4p "$0"; exit 0 ;;
    *) names+=("$1"); shift ;;
    esac
done

command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (make deps installs it)" >&2; exit 1; }
generator=$(command -v ninja >/dev/null && echo Ninja || echo "Unix Makefiles")
cmake -S "$root" -B "$build" -G "$generator" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

if ((${#names[@]} == 0)); then
    for f in "$build"/tests/fuzz/fuzz_*; do
        [[ -x "$f" && -f "$f" ]] && names+=("$(basename "$f")")
    done
fi

failed=0
total_runs=0
for name in "${names[@]}"; do
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    log="$build/$name.log"
    if (cd "$build" && "$build/tests/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 \
            -rss_limit_mb=2048 -artifact_prefix="$build/$name-" "$corpus" >"$log" 2>&1); then
        runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
        total_runs=$((total_runs + runs))
        printf '%-28s %10s executions, nothing found\n' "$name" "$runs"
    else
        failed=$((failed + 1))
        printf '%-28s FOUND A FAULT, see %s\n' "$name" "$log"
        tail -n 40 "$log"
    fi
done
echo "fuzzers: ${#names[@]} run, $failed found a fault, $total_runs executions in all"
((failed == 0))
