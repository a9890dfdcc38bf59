#!/bin/bash
# How soon a maker sees a saved change under kvx-issue run --watch: from
# the write of an article to the restarted magazine's first screen, RUNS
# times (default 10), min / median / max. The magazine is the replay host
# (its screen written at once, past the intro at the kept place), so the
# figure is the watcher's polling, the rebuild and the restart; a window
# adds the host's start-up (bench/run-all.sh measures that).
#   bench/watch-restart.sh [BUILD_DIR] [RUNS]
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd) || exit 2
runs=${2:-10}
for t in kvx-issue kvx-replay; do
  [ -x "$build/$t" ] || { echo "watch-restart: $build/$t is missing: build it first" >&2; exit 2; }
done
work=$(mktemp -d /tmp/kvx-watch.XXXXXX)
watcher=
trap '[ -n "$watcher" ] && kill "$watcher" 2>/dev/null; wait; rm -rf "$work"' EXIT
"$build/kvx-issue" new "$work/src" > /dev/null
printf 'wait 100\nvram %s/shot.png\n' "$work" > "$work/show.kvr"
KVX_ISSUE_CACHE="$work/cache" "$build/kvx-issue" run --watch \
  --program "'$build/kvx-replay' '$work/show.kvr' 2>/dev/null" "$work/src" 2> "$work/watch.log" &
watcher=$!
for _ in $(seq 100); do [ -e "$work/shot.png" ] && break; sleep 0.05; done
[ -e "$work/shot.png" ] || { echo "watch-restart: the first screen never came" >&2; cat "$work/watch.log" >&2; exit 1; }
times=()
for i in $(seq "$runs"); do
  sleep 0.5
  rm -f "$work/shot.png"
  start=$(date +%s%N)
  echo "Change $i." >> "$work/src/articles/welcome.txt"
  while [ ! -e "$work/shot.png" ]; do
    [ $(( $(date +%s%N) - start )) -gt 10000000000 ] && { echo "watch-restart: no screen after 10 s" >&2; exit 1; }
    sleep 0.005
  done
  times+=($(( ($(date +%s%N) - start) / 1000000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "save to restarted screen: min ${sorted[0]} ms, median ${sorted[$((runs / 2))]} ms," \
  "max ${sorted[$((runs - 1))]} ms ($runs saves)"
