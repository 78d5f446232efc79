#!/usr/bin/env bash
# Builds the Debian package into build/package/ and checks it with lintian.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TQ_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh" test
bash "$root/scripts/build.sh"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/package/tqoboe_*.deb)
lintian --fail-on error,warning "$deb"
echo "$deb"
