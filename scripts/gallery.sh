#!/usr/bin/env bash
# Renders every screen in its main states to PNG files, offscreen (no display needed).
#   scripts/gallery.sh [output folder]   default: build/gallery/
#   scripts/gallery.sh --docs            the README's pictures in docs/screens/
# Builds only the gallery tool, in build/ (or $TQ_BUILD_DIR). TQ_GALLERY_SCALE=2 renders
# at twice the size (as for a high-density display); at 1, 15 twips are one pixel.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TQ_BUILD_DIR:-$root/build}"
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT

docs=""
if [[ "${1:-}" == "--docs" ]]; then
  docs="$root/docs/screens"
  out="$runtime/gallery"
  export TQ_GALLERY_SCALE=2
else
  out="$(realpath -m "${1:-$root/build/gallery}")"
fi

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target tq_gallery
mkdir -p "$out"
# Qt's offscreen platform renders the real IPA fonts; no sound is played.
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR="${TQ_GALLERY_SCALE:-1}" XDG_RUNTIME_DIR="$runtime" \
  SDL_AUDIODRIVER=dummy "$build/tools/tq_gallery" "$out"

if [[ -n "$docs" ]]; then
  mkdir -p "$docs"
  cp "$out/03-drill.png" "$docs/drill.png"
  cp "$out/06-report.png" "$docs/report.png"
  cp "$out/11-settings.png" "$docs/settings.png"
  cp "$out/13-editor.png" "$docs/editor.png"
  cp "$out/17-help-section.png" "$docs/help.png"
  ls -l "$docs"
fi
