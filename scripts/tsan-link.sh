#!/usr/bin/env bash
# The device link's threaded tests under ThreadSanitizer: the worker threads with their
# hand-off to the Qt event loop, and the link tests that run scripted peers on threads.
# Everything stays on loopback. Usage: scripts/tsan-link.sh [BUILD_DIR] (default build-tsan).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-tsan}")
tests=(workers_test_workers link_test_block_upload link_test_discovery link_test_device_record)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZELK_WERROR="${ZELK_WERROR:-OFF}" -DZELK_BENCHMARKS=OFF \
    -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j2 --target zelk-sim "${tests[@]}"

# Qt is not built with the sanitizer: its own locks are invisible to it, so the hand-off's
# queue is described to it by the suppressions next to this script.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan-link.supp"
status=0
for t in "${tests[@]}"; do
    path=$(find "$build/tests" -type f -name "$t" | head -n1)
    echo "== $t"
    if ! "$path" --gtest_brief=1; then
        status=1
    fi
done
exit $status
