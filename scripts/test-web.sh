#!/bin/bash
# Builds the web edition and runs its browser test in headless Chromium
# against a server on 127.0.0.1 (tests/web/browser.test.mjs).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
bash scripts/build-web.sh
node --test tests/web/browser.test.mjs
