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
. "$here/../tests/support/window.sh"

# measure SIZE, on a private display: prints "PROGRAM_PERCENT XSERVER_PERCENT".
measure() {
  local size=$1 a x1 b x2
  start_magazine "$build" "$build/issue" "" "$work/mag.log" >&2 || { echo "nan nan"; return 0; }
  sleep 0.5
  xdotool key space; sleep 0.3; xdotool key space; sleep 1.5
  # Quit, the menu's last row, in the 960 x 720 window.
  xdotool mousemove $(at 20 153) click 1
  sleep 1
  xdotool windowsize "$id" "${size%x*}" "${size#*x}"
  xdotool mousemove 0 0
  sleep 1.5
  a=$(cpu_ticks "$pid"); x1=$(cpu_ticks "$XVFB_PID")
  sleep 10
  b=$(cpu_ticks "$pid"); x2=$(cpu_ticks "$XVFB_PID")
  echo "$((b - a)) $((x2 - x1))" | awk -v t="$tck" '{printf "%.2f %.2f\n", $1 / t * 10, $2 / t * 10}'
  kill -TERM "$pid" 2> /dev/null; wait "$pid" 2> /dev/null
}

# one SIZE: the same on an Xvfb as large as the largest size.
one() { XVFB_SCREEN=3840x2400x24 on_private_display measure "$1"; }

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
