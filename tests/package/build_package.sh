#!/bin/bash
# Builds the Debian package from the build folder (what scripts/package.sh does).
#   bash build_package.sh <build dir>
set -euo pipefail
build=${1:?build folder}
rm -rf "$build/package"
cd "$build"
cpack -G DEB -B "$build/package" >"$build/package.log" 2>&1 || { tail -30 "$build/package.log"; exit 1; }
ls "$build"/package/tqoboe_*.deb
