#!/bin/bash
# The outro's starfield by window size: bench/window-sizes.sh [BUILD_DIR] [RUNS] [SIZES...]
# For each size (default 640x400 1280x800 2560x1600 3840x2400) and run, a
# fresh Xvfb as large as the largest size runs kvx-mag with the probe off;
# the window is resized with xdotool once the outro runs, then utime + stime
# of the program and of the X server are taken over 10 s. Prints each figure
# as min / median / max of RUNS (default 3) runs. Frames are not counted here
# (run-all.sh counts them with the probe on at 960 x 720); the probe is off
# so its per-frame hash is not in the figures.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd) || exit 2
runs=${2:-3}
shift 2 2> /dev/null
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(640x400 1280x800 2560x1600 3840x2400)
[ -x "$build/kvx-mag" ] && [ -f "$build/issue/kvx-mag.zar" ] ||
  { echo "window-sizes: build kvx-mag and its issue first" >&2; exit 2; }
work=$(mktemp -d /tmp/kvx-sizes.XXXXXX)
trap 'rm -rf "$work"' EXIT
tck=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# one SIZE: prints "PROGRAM_PERCENT XSERVER_PERCENT".
one() {
  local size=$1 fd_file xpid pid id
  fd_file=$work/display
  : > "$fd_file"
  Xvfb -displayfd 3 -screen 0 3840x2400x24 -nolisten tcp 3> "$fd_file" 2> /dev/null &
  xpid=$!
  for _ in $(seq 1 100); do [ -s "$fd_file" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$fd_file")
  (cd "$build/issue" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null exec "$build/kvx-mag") \
    > "$work/mag.log" 2>&1 &
  pid=$!
  id=
  for _ in $(seq 1 100); do
    id=$(xdotool search --name "KVX Magazine" 2> /dev/null | head -1)
    [ -n "$id" ] && break
    sleep 0.1
  done
  if [ -n "$id" ]; then
    eval "$(xdotool getwindowgeometry --shell "$id")"
    sleep 0.5
    xdotool key space; sleep 0.3; xdotool key space; sleep 1.5
    # Quit, the menu's last row, in the 960 x 720 window.
    xdotool mousemove $((X + 20 * 3 + 1)) $((Y + (153 * 36 + 18) / 10)) click 1
    sleep 1
    xdotool windowsize "$id" "${size%x*}" "${size#*x}"
    xdotool mousemove 0 0
    sleep 1.5
    local a x1 b x2
    a=$(ticks $pid); x1=$(ticks $xpid)
    sleep 10
    b=$(ticks $pid); x2=$(ticks $xpid)
    echo "$(( (b - a) )) $(( (x2 - x1) ))" | awk -v t="$tck" '{printf "%.2f %.2f\n", $1 / t * 10, $2 / t * 10}'
  else
    echo "nan nan"
  fi
  kill -TERM $pid 2> /dev/null; wait $pid 2> /dev/null
  kill $xpid; wait $xpid 2> /dev/null
}

for size in "${sizes[@]}"; do
  for r in $(seq 1 "$runs"); do one "$size" >> "$work/$size"; done
done
echo "outro's starfield by window size, % of one core over 10 s (min / median / max of $runs runs, load $(cut -d' ' -f1-3 /proc/loadavg))"
for size in "${sizes[@]}"; do
  python3 - "$size" "$work/$size" <<'PY'
import sys
size, f = sys.argv[1], sys.argv[2]
rows = [tuple(map(float, l.split())) for l in open(f) if l.strip()]
def mmm(v):
    v = sorted(v)
    return f"{v[0]:.2f} / {v[len(v) // 2]:.2f} / {v[-1]:.2f}"
target = {"2560x1600": 5, "3840x2400": 8}.get(size)
together = sorted(r[0] + r[1] for r in rows)
met = f"   target <= {target}%: {'yes' if together[len(together) // 2] <= target else 'NO'}" if target else ""
print(f"  {size:>9}: program {mmm([r[0] for r in rows])}, X server {mmm([r[1] for r in rows])}, "
      f"together {mmm(together)}{met}")
PY
done
