#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again: does
# nothing when all packages are already there.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools libqt6svg6
  libbenchmark-dev
  libsdl2-dev libsdl2-mixer-dev timgm6mb-soundfont
  fonts-ipafont-mincho fonts-ipafont-gothic
  xvfb xdotool imagemagick x11-utils time bc
  kdeedu-kvtml-data
  clang-14 libclang-rt-14-dev
  openbox
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
