#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test (the package checks included).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" test
bash "$root/scripts/build.sh"
cd "${TQ_BUILD_DIR:-$root/build}"
ctest --output-on-failure -j"$(nproc)"
