#!/usr/bin/env bash
# Renders every screen in its main states to PNG files, offscreen (no display needed).
#   scripts/gallery.sh [output folder]      default: build/gallery/
# Builds only the gallery tool, in build/ (or $TQ_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TQ_BUILD_DIR:-$root/build}"
out="$(realpath -m "${1:-$root/build/gallery}")"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target tq_gallery
mkdir -p "$out"
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
# Qt's offscreen platform renders the real IPA fonts; no sound is played.
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" SDL_AUDIODRIVER=dummy \
  "$build/tools/tq_gallery" "$out"
