#!/bin/bash
# Builds the web edition into build-web/ (docs/web.md): sets up what it
# needs (scripts/setup-web.sh), builds the sample issue with the native
# tools in build/ when it is not there, then the page with emscripten.
#
#   scripts/build-web.sh     then serve build-web/ with any static web server
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
jobs=${KVX_JOBS:-$(nproc)}

bash scripts/setup.sh reader
deps=$(bash scripts/setup-web.sh | tail -n1)
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DKVX_READER_ONLY=ON >/dev/null
fi
cmake --build build -j"$jobs" --target issue kvx-replay >/dev/null

export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=MinSizeRel -DKVX_WEB_DEPS="$deps" \
  -DKVX_WEB_ISSUE="$src/build/issue" >/dev/null
cmake --build build-web -j"$jobs"
