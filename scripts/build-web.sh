#!/bin/bash
# Builds the web edition into build-web/ (docs/web.md): sets up what it
# needs (scripts/setup-web.sh), builds the sample issue and kvx-issue with
# the native tools in build/, the module with emscripten (build-web/module/),
# then the sample issue's page with kvx-issue web (build-web/page/).
#
#   scripts/build-web.sh     then python3 build-web/page/serve.py
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
jobs=${KVX_JOBS:-$(nproc)}

bash scripts/setup.sh reader
deps=$(bash scripts/setup-web.sh | tail -n1)
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DKVX_READER_ONLY=ON >/dev/null
fi
cmake --build build -j"$jobs" --target issue kvx-replay kvx-issue >/dev/null

export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=MinSizeRel -DKVX_WEB_DEPS="$deps" >/dev/null
cmake --build build-web -j"$jobs"
build/kvx-issue web --module build-web/module build/issue build-web/page
