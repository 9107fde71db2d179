#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   scripts/fuzz.sh [--seconds N] [--build DIR] [--jobs N] [NAME...]
# The suite runs a short round; `scripts/fuzz.sh --seconds 600` is the long one.
# Each target keeps its corpus in DIR/corpus/NAME between runs and also reads the seeds
# in tests/fuzz/seeds/NAME. A fault leaves the input that shows it as DIR/NAME-crash-*
# (or -leak-, -timeout-, -oom-); the script then fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=15
build="$root/build-fuzz"
jobs=$(nproc)
names=()
while (($#)); do
    case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -h|--help) sed -n 2,7p "$0"; exit 0 ;;
    *) names+=("$1"); shift ;;
    esac
done

mkdir -p "$build"
build=$(cd "$build" && pwd)
command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (make deps installs it)" >&2; exit 1; }
generator=$(command -v ninja >/dev/null && echo Ninja || echo "Unix Makefiles")
cmake -S "$root" -B "$build" -G "$generator" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_FUZZ=ON >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

if ((${#names[@]} == 0)); then
    for f in "$build"/tests/fuzz/fuzz_*; do
        [[ -x "$f" && -f "$f" ]] && names+=("$(basename "$f")")
    done
fi

# The figure of one libFuzzer statistic from a log, 0 when missing.
stat_of() { grep -m1 -o "stat::$1: *[0-9]*" "$2" | grep -o '[0-9]*$' || echo 0; }

failed=0
total_runs=0
total_inputs=0
for name in "${names[@]}"; do
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    dirs=("$corpus")
    [[ -d "$root/tests/fuzz/seeds/$name" ]] && dirs+=("$root/tests/fuzz/seeds/$name")
    log="$build/$name.log"
    started=$SECONDS
    if (cd "$build" && "$build/tests/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 \
            -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$build/$name-" "${dirs[@]}" \
            >"$log" 2>&1); then
        runs=$(stat_of number_of_executed_units "$log")
        inputs=$(find "$corpus" -type f | wc -l)
        total_runs=$((total_runs + runs))
        total_inputs=$((total_inputs + inputs))
        printf '%-24s %6ss %12s executions %6s corpus inputs  nothing found\n' \
            "$name" "$((SECONDS - started))" "$runs" "$inputs"
    else
        failed=$((failed + 1))
        printf '%-24s FOUND A FAULT, see %s\n' "$name" "$log"
        tail -n 40 "$log"
    fi
done
echo "fuzzers: ${#names[@]} run ${seconds}s each, $failed found a fault," \
    "$total_runs executions, $total_inputs corpus inputs in all"
((failed == 0))
