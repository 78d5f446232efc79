#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program from its program folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
program="${TQ_BUILD_DIR:-$root/build}/program"
cd "$program"
exec "./ＴＱおぼえ道場" "$@"
