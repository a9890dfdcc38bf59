#!/bin/bash
# The web edition's figures (docs/performance.md, "The web edition"): served
# on 127.0.0.1, each of three runs in a fresh headless Chromium, the same
# browser on an empty page beside it. About two minutes.
#   bench/web.sh [WEB_DIR]      (default: build-web/page, made by scripts/build-web.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:-$here/../build-web/page}
[ -f "$dir/kvx-mag.wasm" ] || { echo "web.sh: $dir/kvx-mag.wasm is missing: run scripts/build-web.sh" >&2; exit 2; }
exec node "$here/web.mjs" "$(cd "$dir" && pwd)"
