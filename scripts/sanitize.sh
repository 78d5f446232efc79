#!/bin/bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan (SANITIZE_BUILD to change) and runs it with ctest. Extra arguments go to ctest
# (e.g. -R tst_datafile).
#
# Leak detection is off: Qt keeps allocations alive until process exit on purpose (plugin
# and font caches, the application's statics), and those reports are Qt's, not ours. Every
# other report (use after free, overflows, undefined behaviour) stops the test and fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SANITIZE_BUILD:-build-asan}
start=$SECONDS

cmake -S . -B "$build" -G Ninja -DTQ_SANITIZE=ON -DTQ_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${SANITIZE_JOBS:-$(nproc)}"
built=$SECONDS

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
(cd "$build" && ctest --output-on-failure -j"${SANITIZE_TEST_JOBS:-$(nproc)}" "$@") || status=$?
echo "sanitizer build $((built - start)) s, tests $((SECONDS - built)) s"
exit $status
