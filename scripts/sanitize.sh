#!/usr/bin/env bash
# The suite under the sanitizers:
#   scripts/sanitize.sh [--asan] [--tsan] [--build-only | --tests-only] [--jobs N]
#                       [--test-jobs N] [--root DIR]
# --asan  the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer
#         (build-asan); every error ends the test that caused it, leaks included.
# --tsan  the threaded parts (worker threads and hand-off, the progress and main windows,
#         the file-system upload worker, the many-worker leak test) built with
#         ThreadSanitizer (build-tsan), with scripts/tsan.supp.
# Without --asan or --tsan both run. --build-only builds and runs nothing; --tests-only runs
# what an earlier --build-only built (scripts/test-suite.sh builds a tree while the run before
# it waits on its time-outs). The build folders are kept and reused; DIR (default: the
# repository) holds them. --test-jobs: how many tests run at once (default 1). Prints each
# run's figures; fails when a build or a test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
test_jobs=1
where=$root
runs=()
build=1
tests=1
while (($#)); do
    case "$1" in
    --asan) runs+=(asan); shift ;;
    --tsan) runs+=(tsan); shift ;;
    --build-only) tests=0; shift ;;
    --tests-only) build=0; shift ;;
    --jobs) jobs=$2; shift 2 ;;
    --test-jobs) test_jobs=$2; shift 2 ;;
    --root) where=$2; shift 2 ;;
    -h|--help) sed -n 2,15p "$0"; exit 0 ;;
    *) echo "sanitize: unknown argument $1" >&2; exit 2 ;;
    esac
done
((${#runs[@]})) || runs=(asan tsan)
generator=$(command -v ninja >/dev/null && echo Ninja || echo "Unix Makefiles")

# Tests that build nothing of their own with this compiler: the fuzzers bring their own
# clang build with ASan and UBSan, the Windows tests run MinGW programs under Wine, and the
# packaging test installs a package.
excluded='^(fuzz_short_round|windows_core_under_wine|windows_core_tests|cli_packaging)$'
# The threaded parts for ThreadSanitizer (ctest -R): the worker threads and the hand-off,
# the file-system upload worker, the windows that run workers (progress and main window,
# the search and the commands), the hostile folders sent by the worker, the leak rounds,
# and the link tests that run scripted peers on threads (uploads, search, device record).
threaded_workers='UploadWorker|SearchWorker|HandOff|FsUpload\.|Leaks\.|Trees/HostileFolderPacked|Trees/HostileFolderRefused|ui_test_'
threaded_link='(Device/(DiscoveryReplies|StartupRead|StartupWrite|UploadFaults)|Streams/UploadSizes|Discovery|ManyAnswers|ScriptedUpload|StartupWrite|Upload|UploadFaults|UploadRefusal|UploadStop|UploadSummary)\.'
threaded="^($threaded_workers|$threaded_link)"
# The programs that hold them; only these are built with ThreadSanitizer.
threaded_targets='\b(workers_test_[A-Za-z_]+|ui_test_[A-Za-z_]+|content_test_fs_upload|reliability_test_leaks|reliability_test_hostile_folders|link_test_block_upload|link_test_discovery|link_test_device_record)\b'

sanitizer_flags="-O1 -g1 -DNDEBUG"
configure_and_build() { # folder, sanitizer list, targets...
    local dir=$1 sanitizers=$2
    shift 2
    mkdir -p "$dir"
    # -O1 and line tables only (-g1): the usual level for the sanitizers, and the reports
    # keep their file:line stack traces; the window program and the benchmarks, which no test
    # runs, are left out.
    if ! { cmake -S "$root" -B "$dir" -G "$generator" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$sanitizer_flags" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_flags" \
        -DZELK_SANITIZE="$sanitizers" -DZELK_BENCHMARKS=OFF -DZELK_APP=OFF &&
        cmake --build "$dir" -j"$jobs" ${1:+--target "$@"}; } >"$dir/sanitize-build.log" 2>&1; then
        tail -n 30 "$dir/sanitize-build.log" >&2
        echo "sanitize: the build in $dir failed, see $dir/sanitize-build.log" >&2
        exit 1
    fi
}

# A sanitizer ends a test program at once, before it can stop the simulators it started:
# stop those of this build, each by its process id.
stop_left_simulators() { # folder
    local exe pid
    for exe in /proc/[0-9]*/exe; do
        pid=${exe#/proc/}
        pid=${pid%/exe}
        case "$(readlink "$exe" 2>/dev/null)" in
        "$1/sim/zelk-sim" | "$1/sim/zelk-sim (deleted)") kill "$pid" 2>/dev/null || true ;;
        esac
    done
}

report() { # name, folder, seconds taken by the build, seconds taken by the tests, status
    local name=$1 dir=$2 build_s=$3 test_s=$4 status=$5
    local summary
    summary=$(grep -E 'tests passed|tests failed' "$dir/sanitize-ctest.log" | tail -n1 || true)
    printf '%-5s build %5ss  tests %5ss  %s\n' "$name" "$build_s" "$test_s" "${summary:-no tests ran}"
    if ((status != 0)); then
        grep -E '^\s+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)' \
            "$dir/sanitize-ctest.log" || true
        echo "$name: see $dir/sanitize-ctest.log"
    fi
}

# The environment and ctest selection of each run.
run_tests() { # run, folder
    local selection=(-E "$excluded")
    local env=(QT_QPA_PLATFORM=offscreen)
    case "$1" in
    asan)
        env+=(ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
            UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
            LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp":print_suppressions=0)
        ;;
    tsan)
        env+=(TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions="$root/scripts/tsan.supp")
        selection+=(-R "$threaded")
        ;;
    esac
    (cd "$2" && env "${env[@]}" ctest --output-on-failure --timeout 900 -j"$test_jobs" \
        "${selection[@]}" >"$2/sanitize-ctest.log" 2>&1)
}

failed=0
for run in "${runs[@]}"; do
    started=$SECONDS
    dir="$where/build-$run"
    if ((build)); then
        case "$run" in
        asan) configure_and_build "$dir" address,undefined ;;
        tsan)
            configure_and_build "$dir" thread zelk-sim
            mapfile -t targets < <(cmake --build "$dir" --target help | grep -oE "$threaded_targets" | grep -v _autogen | sort -u)
            configure_and_build "$dir" thread "${targets[@]}"
            ;;
        esac
    fi
    built=$((SECONDS - started))
    if ((!tests)); then
        printf '%-5s build %5ss\n' "$run" "$built"
        continue
    fi
    [[ -f "$dir/CTestTestfile.cmake" ]] || {
        echo "sanitize: $dir is not built; run without --tests-only first" >&2
        exit 1
    }
    status=0
    run_tests "$run" "$dir" || status=$?
    stop_left_simulators "$dir"
    report "$run" "$dir" "$built" "$((SECONDS - started - built))" "$status"
    ((status == 0)) || failed=1
done
exit "$failed"
