#!/bin/bash
# Builds the web edition and runs its browser test (tests/web/browser.test.mjs)
# in both engines, headless, against servers on 127.0.0.1: Debian's Chromium,
# then Firefox ESR, which plays into a PulseAudio null sink (a sound server
# of its own is started, and stopped again, when none runs).
#
#   scripts/test-web.sh [chromium|firefox]     one engine only
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
bash scripts/build-web.sh
engines=(chromium firefox)
[ $# -gt 0 ] && engines=("$@")
for e in "${engines[@]}"; do
  echo "test-web: $e"
  if [ "$e" = firefox ]; then
    started=
    if ! pulseaudio --check 2>/dev/null; then
      # As root PulseAudio warns that it is meant for users; it runs all the same.
      pulseaudio --start --exit-idle-time=-1 2>/dev/null
      started=1
    fi
    pactl list short sinks | grep -q . || pactl load-module module-null-sink sink_name=kvx_null >/dev/null
    status=0
    KVX_BROWSER=firefox node --test tests/web/browser.test.mjs || status=$?
    [ -n "$started" ] && pulseaudio --kill
    [ "$status" -eq 0 ] || exit "$status"
  else
    KVX_BROWSER=chromium node --test tests/web/browser.test.mjs
  fi
done
