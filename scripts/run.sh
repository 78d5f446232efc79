#!/usr/bin/env bash
# Installs what building and running need, builds, and starts the program as it runs once
# installed: the programs from build/installed/, your files in your own program folder
# (~/.local/share/tqoboe, outside build/, so deleting build/ loses nothing).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TQ_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh" run
bash "$root/scripts/build.sh"
cmake --install "$build" --prefix "$build/installed" >/dev/null
exec "$build/installed/bin/tqoboe" "$@"
