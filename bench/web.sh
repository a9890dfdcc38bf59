#!/bin/bash
# The web edition's figures (docs/performance.md, "The web edition"): the
# page served by its own serve.py on 127.0.0.1 behind a relay that counts
# the bytes, three runs each in fresh headless Chromium and Firefox ESR, on a
# desktop and a phone's viewport, the same browser on an empty page beside
# them. Firefox plays into a PulseAudio null sink (of a sound server
# started for the run, scripts/common.sh). About five minutes.
#   bench/web.sh [WEB_DIR]      (default: build-web/page, made by scripts/build-web.sh)
#   KVX_WEB_ENGINES="chromium"  one engine; KVX_WEB_RUNS=N runs each
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:-$here/../build-web/page}
[ -f "$dir/kvx-mag.wasm" ] || { echo "web.sh: $dir/kvx-mag.wasm is missing: run scripts/build-web.sh" >&2; exit 2; }
# shellcheck source=../scripts/common.sh
. "$here/../scripts/common.sh"
if [[ " ${KVX_WEB_ENGINES:-chromium firefox} " == *" firefox "* ]]; then
  trap kvx_null_sound_stop EXIT
  kvx_null_sound_start
fi
node "$here/web.mjs" "$(cd "$dir" && pwd)"
