#!/usr/bin/env bash
# What `make test` runs once the build is done:
#   scripts/test-suite.sh BUILD_DIR [--started EPOCH_SECONDS] [--no-sanitize] [--test-jobs N]
# 1. the suite in BUILD_DIR (ctest, N tests at once);
# 2. the suite under ASan + UBSan (scripts/sanitize.sh --asan, build-asan);
# 3. the threaded parts under TSan (scripts/sanitize.sh --tsan, build-tsan).
# Most of a run's time is spent waiting on the protocol's time-outs, so each sanitizer tree is
# built (with nice) while the run before it goes on: build-asan during the suite, build-tsan
# during the ASan run. A failed build or run ends the rest; a build still going is stopped.
# Prints each stage's time at the end; --started (the `make test` start) adds the set-up and
# build before this script. --no-sanitize runs the suite alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: test-suite.sh BUILD_DIR [--started S] [--no-sanitize] [--test-jobs N]}
shift
started=
sanitize=1
test_jobs=4
while (($#)); do
    case "$1" in
    --started) started=$2; shift 2 ;;
    --no-sanitize) sanitize=0; shift ;;
    --test-jobs) test_jobs=$2; shift 2 ;;
    *) echo "test-suite: unknown argument $1" >&2; exit 2 ;;
    esac
done
build=$(realpath "$build")
logs="$build/test-stages"
mkdir -p "$logs"

stages=()
stage() { # name, seconds, note
    stages+=("$(printf '%-22s %3d min %02d s  %s' "$1" $(($2 / 60)) $(($2 % 60)) "${3:-}")")
}
summary() {
    echo
    echo "== make test, each stage's time (wall):"
    printf '   %s\n' "${stages[@]}"
    [[ -z "$started" ]] || stage_total
}
stage_total() {
    local total=$(($(date +%s) - started))
    printf '   %-22s %3d min %02d s\n' "total" $((total / 60)) $((total % 60))
}
[[ -z "$started" ]] || stage "set-up and build" $(($(date +%s) - started))

# A sanitizer build in the background, with nice, in a process group of its own (setsid
# keeps the pid): its time goes to $logs/RUN-build.time, sanitize.sh's output to
# $logs/RUN-build.log (the compiler's to the tree's sanitize-build.log).
background_pid=
background_build() { # run
    # shellcheck disable=SC2016 # expanded by the inner bash
    setsid bash -c 'begun=$SECONDS; status=0
        nice -n 19 "$0" "--$1" --build-only --root "$2" >"$3/$1-build.log" 2>&1 || status=$?
        echo $((SECONDS - begun)) >"$3/$1-build.time"
        exit "$status"' "$root/scripts/sanitize.sh" "$1" "$root" "$logs" &
    background_pid=$!
}
stop_background() {
    if [[ -n "$background_pid" ]]; then
        kill -TERM -- "-$background_pid" 2>/dev/null || true
        wait "$background_pid" 2>/dev/null || true
        background_pid=
    fi
}
trap stop_background EXIT
trap 'exit 130' INT TERM HUP
finish_background() { # run; fails when its build failed
    local status=0
    wait "$background_pid" || status=$?
    background_pid=
    if ((status != 0)); then
        cat "$logs/$1-build.log" >&2
        stage "$1 build" "$(cat "$logs/$1-build.time")" FAILED
        summary
        exit 1
    fi
    stage "$1 build" "$(cat "$logs/$1-build.time")" "(with nice, beside the run before)"
}

run_stage() { # name, command...
    local name=$1 begun=$SECONDS status=0
    shift
    "$@" || status=$?
    stage "$name" $((SECONDS - begun)) "$( ((status == 0)) || echo FAILED)"
    if ((status != 0)); then
        summary
        exit "$status"
    fi
}

if ((sanitize)); then
    background_build asan
fi
suite() { (cd "$build" && ctest --output-on-failure --timeout 600 -j"$test_jobs"); }
run_stage "suite (ctest -j$test_jobs)" suite

if ((sanitize)); then
    finish_background asan
    background_build tsan
    run_stage "asan tests" "$root/scripts/sanitize.sh" --asan --tests-only --root "$root" \
        --test-jobs "$test_jobs"
    finish_background tsan
    run_stage "tsan tests" "$root/scripts/sanitize.sh" --tsan --tests-only --root "$root" \
        --test-jobs "$test_jobs"
fi
summary
