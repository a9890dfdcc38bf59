#!/bin/sh
# Remakes the screenshots in docs/img from the sample issue and a starter:
#   tests/data/magazine/make-screenshots.sh [BUILD_DIR]   (default: build)
# Runs kvx-replay in a scratch copy of BUILD_DIR/issue, so the issue itself
# stays untouched.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/issue" "$work/issue"
mkdir -p "$work/img"
cp "$here/screenshots.kvr" "$here/speaker.kvr" "$work/"
cd "$work/issue"
"$build/kvx-replay" ../screenshots.kvr
"$build/kvx-replay" ../speaker.kvr p
# The starter issue, made and built as a maker would.
"$build/kvx-issue" new "$work/starter" >/dev/null
"$build/kvx-issue" build --quiet "$work/starter" "$work/starter-issue"
cp "$here/starter.kvr" "$work/"
cd "$work/starter-issue"
"$build/kvx-replay" ../starter.kvr
cp "$work"/img/*.png "$root/docs/img/"
ls -l "$root"/docs/img/*.png
