#!/usr/bin/env bash
# Every reliability proof in one run, with its figures:
#   scripts/reliability.sh [--build DIR] [--fuzz-seconds N] [--no-sanitizers] [--jobs N]
#  1. faults on a real network path (network namespaces, nftables loss, simulator faults)
#  2. forged replies from a third host
#  3. the fuzzers, N seconds each (default 600: the long run; 15 for a quick one)
#  4. hostile folders for the file-system image
#  5. the suite under ASan + UBSan and the threaded parts under TSan (scripts/sanitize.sh)
#  6. handles and memory after a thousand searches and uploads
# Items 1 and 2 need root (network namespaces). DIR defaults to build/. The full run takes
# about two hours (the fuzzers 90 minutes, the sanitizer builds most of the rest); with
# --fuzz-seconds 15 --no-sanitizers about five minutes.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
fuzz_seconds=600
sanitizers=1
jobs=$(nproc)
while (($#)); do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --fuzz-seconds) fuzz_seconds=$2; shift 2 ;;
    --no-sanitizers) sanitizers=0; shift ;;
    --jobs) jobs=$2; shift 2 ;;
    -h|--help) sed -n 2,13p "$0"; exit 0 ;;
    *) echo "reliability: unknown argument $1" >&2; exit 2 ;;
    esac
done

failed=()
mkdir -p "$build"
build=$(cd "$build" && pwd)
logs="$build/reliability-logs"
generator=$(command -v ninja >/dev/null && echo Ninja || echo "Unix Makefiles")
cmake -S "$root" -B "$build" -G "$generator" >/dev/null || exit 1
programs=(reliability_test_faults_uploads reliability_test_faults_exchanges
    reliability_test_faults_search reliability_test_spoofing reliability_test_hostile_folders
    reliability_test_leaks)
cmake --build "$build" -j"$jobs" --target zelk-sim zelk-spoofer "${programs[@]}" >/dev/null ||
    { echo "reliability: the build failed" >&2; exit 1; }
mkdir -p "$logs"

# Adds up the "[figures] ITEM CASE key=value ..." lines of the logs, one line per item:
# the number of cases and the sum of each figure.
tally() {
    grep -h '^\[figures\]' "$@" | awk '
        { item = $2; cases[item]++
          for (i = 4; i <= NF; i++) { split($i, kv, "="); key = item SUBSEP kv[1]
              if (!(key in sum)) { keys[item] = keys[item] " " kv[1] }
              sum[key] += kv[2] } }
        END { for (item in cases) {
                line = sprintf("   %-16s %3d cases:", item, cases[item])
                n = split(keys[item], names, " ")
                for (i = 1; i <= n; i++) line = line sprintf(" %s %d,", names[i], sum[item SUBSEP names[i]])
                sub(/,$/, "", line); print line } }' | sort
}

# Runs one test program; prints its pass/fail line.
run_program() { # name
    local name=$1 log="$logs/$1.log"
    "$build/tests/reliability/$name" >"$log" 2>&1
    local status=$?
    local passed skipped
    passed=$(grep -m1 -o '\[  PASSED  \] [0-9]* test' "$log" | grep -o '[0-9]*' || echo 0)
    skipped=$(grep -m1 -o '\[  SKIPPED \] [0-9]* test' "$log" | grep -o '[0-9]*' || echo 0)
    if ((status == 0)); then
        printf '   %-36s %3s passed, %s skipped\n' "$name" "$passed" "$skipped"
    else
        printf '   %-36s FAILED (see %s)\n' "$name" "$log"
        grep -E '^\[  FAILED  \] [A-Za-z]' "$log" | sort -u | sed 's/^/      /'
        failed+=("$name")
    fi
}

section() { printf '\n== %s\n' "$1"; }
started=$SECONDS

section "1. Faults on a real network path (namespaces, nftables loss, zelk-sim delay/twice/hold/stale)"
[[ $(id -u) == 0 ]] || echo "   not root: the namespace tests are skipped (CI runs them as root)"
for p in reliability_test_faults_uploads reliability_test_faults_exchanges \
    reliability_test_faults_search; do
    run_program "$p"
done
tally "$logs"/reliability_test_faults_*.log

section "2. Forged replies from a third host"
run_program reliability_test_spoofing
tally "$logs"/reliability_test_spoofing.log

section "3. Fuzzers, ${fuzz_seconds}s each"
if "$root/scripts/fuzz.sh" --seconds "$fuzz_seconds" --jobs "$jobs" --build "$build/fuzz-build" \
    >"$logs/fuzz.log" 2>&1; then
    sed 's/^/   /' "$logs/fuzz.log" | grep -E 'executions|fuzzers:'
else
    sed 's/^/   /' "$logs/fuzz.log" | tail -n 60
    failed+=(fuzzers)
fi

section "4. Hostile folders for the file-system image"
run_program reliability_test_hostile_folders
tally "$logs"/reliability_test_hostile_folders.log

section "5. Sanitizers"
if ((sanitizers)); then
    if "$root/scripts/sanitize.sh" --jobs "$jobs" --root "$build/.." >"$logs/sanitize.log" 2>&1; then
        sed 's/^/   /' "$logs/sanitize.log"
    else
        sed 's/^/   /' "$logs/sanitize.log"
        failed+=(sanitizers)
    fi
else
    echo "   skipped (--no-sanitizers); scripts/sanitize.sh runs them"
fi

section "6. Handles and memory after a thousand searches and uploads"
run_program reliability_test_leaks
tally "$logs"/reliability_test_leaks.log

printf '\n== %s in %d min: ' "reliability" $(((SECONDS - started) / 60))
if ((${#failed[@]})); then
    echo "FAILED: ${failed[*]}"
    exit 1
fi
echo "everything held"
