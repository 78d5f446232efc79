#!/usr/bin/env bash
# Configures and builds into build/ (or $TQ_BUILD_DIR). Extra arguments go to cmake.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TQ_BUILD_DIR:-$root/build}"
werror=OFF
[ -n "${TQ_WERROR:-}" ] && werror=ON
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQ_WERROR=$werror "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
