#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test,
# then does the same in a tree built with AddressSanitizer and UBSan, and runs
# the thread pool's and the threaded operations' tests (those named for
# threads) in a small tree of the operations alone built with ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test
jobs=$(nproc)

# run_tree DIR [CTEST_FILTER] -- CMAKE_ARGS...
run_tree() {
    local dir=$1; shift
    local filter=()
    if [ "$1" != "--" ]; then filter=(-R "$1"); shift; fi
    shift
    cmake -S . -B "$dir" -G Ninja -DVELTRA_WERROR=ON -DVELTRA_TESTS=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 600 "${filter[@]}")
}

run_tree build/test-release -- -DCMAKE_BUILD_TYPE=Release
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_tree build/test-asan -- -DCMAKE_BUILD_TYPE=Debug -DVELTRA_SANITIZE=ON
# A data race is a failure: ThreadSanitizer's report ends the test.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    run_tree build/test-tsan 'Thread|Parallel' -- -DCMAKE_BUILD_TYPE=Release -DVELTRA_TSAN=ON \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g1 -DNDEBUG"

if [ -x fuzz/run.sh ]; then
    fuzz/run.sh
fi
echo "test.sh: all tests passed"
