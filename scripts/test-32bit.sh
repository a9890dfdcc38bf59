#!/bin/bash
# Builds everything but the window host for 32-bit x86 (g++ -m32 against
# Debian's i386 libraries) in build-32/ and runs its tests: pointers, size_t
# and long are 32 bits wide there, as in the web edition. Needs
# `scripts/setup.sh 32bit` (which adds the i386 architecture to dpkg).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-32
jobs=${JOBS:-$(nproc)}
export PKG_CONFIG_LIBDIR=/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKVX_WINDOW_HOST=OFF \
  -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_LIBRARY_ARCHITECTURE=i386-linux-gnu
cmake --build "$dir" -j"$jobs"
ctest --test-dir "$dir" -j"$jobs" --timeout 600 --output-on-failure
