#!/bin/bash
# Installs the Debian packages a build needs. Does nothing when they are all
# there already; otherwise uses apt-get (through sudo when not root).
#
#   scripts/setup.sh           everything: the build, the tests, the tools, CI
#   scripts/setup.sh reader    only what building and reading the magazine
#                              needs (a -DKVX_READER_ONLY=ON tree)
#   scripts/setup.sh package   that and what scripts/make-package.sh needs
#                              (with emscripten for the tools' web module)
#   scripts/setup.sh 32bit     what scripts/test-32bit.sh needs: g++ -m32 and
#                              the i386 libraries (adds i386 to dpkg)
set -euo pipefail

reader=(
  cmake make g++ pkg-config
  libsdl2-dev libopenmpt-dev libpng-dev libx11-dev zlib1g-dev libbrotli-dev
)
package=(dpkg-dev lintian appstream desktop-file-utils man-db emscripten)
case "${1:-all}" in
  reader) packages=("${reader[@]}") ;;
  package) packages=("${reader[@]}" "${package[@]}") ;;
  32bit) packages=(cmake make g++ g++-multilib pkg-config libopenmpt-dev:i386 libpng-dev:i386 zlib1g-dev:i386 libbrotli-dev:i386 libgtest-dev:i386 libxmp-dev:i386) ;;
  all)
    packages=(
      "${reader[@]}" "${package[@]}"
      libsdl2-image-dev libxmp-dev openmpt123
      libgtest-dev libbenchmark-dev
      xvfb xauth x11-utils imagemagick sox
      xdotool time python3 man-db desktop-file-utils
      clang libclang-rt-14-dev clang-format-14 clang-tidy-14 git
    )
    ;;
  *)
    echo "usage: scripts/setup.sh [reader|package|32bit]" >&2
    exit 2
    ;;
esac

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
if [ "${1:-all}" = 32bit ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
echo "setup: installing ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
