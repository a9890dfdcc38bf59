#!/bin/bash
# Builds the web edition and runs its browser test (tests/web/browser.test.mjs)
# in both engines, headless, against servers on 127.0.0.1: Debian's Chromium,
# then Firefox ESR, which plays into a PulseAudio null sink (of a sound
# server the script starts for the run and stops again).
#
#   scripts/test-web.sh [chromium|firefox]     one engine only
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
bash scripts/build-web.sh
engines=(chromium firefox)
[ $# -gt 0 ] && engines=("$@")

# shellcheck source=common.sh
. scripts/common.sh
trap kvx_null_sound_stop EXIT

for e in "${engines[@]}"; do
  echo "test-web: $e"
  if [ "$e" = firefox ]; then
    kvx_null_sound_start
    KVX_BROWSER=firefox node --test tests/web/browser.test.mjs
    kvx_null_sound_stop
  else
    KVX_BROWSER=chromium node --test tests/web/browser.test.mjs
  fi
done
