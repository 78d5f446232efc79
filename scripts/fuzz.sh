#!/bin/bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [target...]     targets: loadsettings readdata writedata progress help csv kvtml export
# FUZZ_SECONDS (default 60) per target, FUZZ_BUILD (default build-fuzz), FUZZ_JOBS for the build.
# Seeds come from tests/fuzz/corpus/<target>; what the fuzzer learns stays in the build folder.
# A crash, a hang, a sanitizer report or a broken property exits non-zero; the input that
# showed it is left in $FUZZ_BUILD/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}
all=(loadsettings readdata writedata progress help csv kvtml export)
targets=("${@:-${all[@]}}")

CC=${CC:-clang-14} CXX=${CXX:-clang++-14} cmake -S . -B "$build" -DTQ_FUZZ=ON -DTQ_BENCH=OFF >/dev/null
cmake --build "$build" -j"${FUZZ_JOBS:-2}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
# The targets write a file per input: keep that off the disk where possible.
[ -d /dev/shm ] && export TMPDIR=${TMPDIR:-/dev/shm}

failed=()
for t in "${targets[@]}"; do
  work="$root/$build/fuzz-corpus/$t"
  findings="$root/$build/findings/$t"
  mkdir -p "$work" "$findings"
  echo "== $t: ${seconds}s"
  # max_len lets lines grow long enough to show work that grows faster than the input;
  # a single input that takes 10 s is a hang.
  if ! "$root/$build/fuzz/fuzz_$t" "$work" "$root/tests/fuzz/corpus/$t" \
        -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/" -print_final_stats=1 2>"$root/$build/fuzz-$t.log"; then
    tail -40 "$root/$build/fuzz-$t.log"
    failed+=("$t")
  else
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$root/$build/fuzz-$t.log" | tr '\n' ' '
    echo
  fi
done

if ((${#failed[@]})); then
  echo "fuzzing found problems in: ${failed[*]} (inputs in $build/findings/)"
  exit 1
fi
echo "fuzzing clean: ${targets[*]}"
