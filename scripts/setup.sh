#!/usr/bin/env bash
# Installs the Debian packages the project needs. Safe to run again: does nothing when
# all packages are already there.
#   scripts/setup.sh run     building and running the programs (scripts/run.sh)
#   scripts/setup.sh test    that, and what the tests need (scripts/test.sh)
#   scripts/setup.sh fuzz    that, and the clang tool chain of scripts/fuzz.sh
set -euo pipefail
what=${1:-test}

# Building and running.
PACKAGES=(
  cmake g++ make pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools libqt6svg6
  libsdl2-dev libsdl2-mixer-dev timgm6mb-soundfont
  fonts-ipafont-mincho fonts-ipafont-gothic
  libzip-dev libsqlite3-dev libzstd-dev libuchardet-dev
)

# The tests, the benchmarks and the package checks.
TEST_PACKAGES=(
  libbenchmark-dev
  xvfb xdotool imagemagick x11-utils time bc
  kdeedu-kvtml-data
  dpkg-dev lintian appstream desktop-file-utils shared-mime-info
  python3-xlib openbox
  weston qt6-wayland
)

# scripts/fuzz.sh
FUZZ_PACKAGES=(
  clang-14 libclang-rt-14-dev
)

case "$what" in
  run) wanted=("${PACKAGES[@]}") ;;
  test) wanted=("${PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  fuzz) wanted=("${PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}") ;;
  *) echo "usage: $0 run|test|fuzz" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
