#!/bin/bash
# Installs the Debian packages the build, the tests and the tools need.
# Does nothing when they are all there already; otherwise uses apt-get
# (through sudo when not root).
set -euo pipefail

packages=(
  cmake g++ pkg-config
  libsdl2-dev libsdl2-image-dev libopenmpt-dev libxmp-dev openmpt123 libpng-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth x11-utils imagemagick sox
  xdotool time python3
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "setup: installing ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
