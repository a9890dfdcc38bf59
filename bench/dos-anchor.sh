#!/bin/bash
# The anchor beside the window host: a DOS emulator (DOSBox, Debian's
# package) running a 15-byte program that sets the 320 x 200 256-colour mode
# and waits for a key, measured as run-all.sh measures kvx-mag: its own
# Xvfb, SDL's disk audio driver, after 3 s utime + stime of the emulator and
# of the X server over 10 s, its peak RSS, and the time from its start to
# its window (xdotool polling every 5 ms in a process of its own).
#   bench/dos-anchor.sh [RUNS]   (default 3; prints min / median / max)
set -u
command -v dosbox > /dev/null || { echo "dos-anchor: dosbox is not installed (apt-get install dosbox)" >&2; exit 2; }
runs=${1:-3}
work=$(mktemp -d /tmp/kvx-dos.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c"
# mov ax,13h; int 10h; mov ah,0; int 16h; mov ax,3; int 10h; ret
printf '\xb8\x13\x00\xcd\x10\xb4\x00\xcd\x16\xb8\x03\x00\xcd\x10\xc3' > "$work/c/M13.COM"
printf '[sdl]\noutput=surface\n[autoexec]\nmount c %s\nc:\nM13.COM\n' "$work/c" > "$work/dosbox.conf"
tck=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
for r in $(seq 1 "$runs"); do
  : > "$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" 2> /dev/null &
  xpid=$!
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$work/display")
  t0=$(date +%s%N)
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null dosbox -conf "$work/dosbox.conf" > "$work/dos.log" 2>&1 &
  pid=$!
  bash -c 'for _ in $(seq 1 2000); do xdotool search --name DOSBox > /dev/null 2>&1 && break; sleep 0.005; done; date +%s%N' > "$work/shown"
  sleep 3
  a=$(ticks $pid); x1=$(ticks $xpid)
  sleep 10
  b=$(ticks $pid); x2=$(ticks $xpid)
  hwm=$(awk '/VmHWM/ {print $2}' /proc/$pid/status)
  echo "$(( ($(cat "$work/shown") - t0) / 1000 )) $((b - a)) $((x2 - x1)) $hwm" >> "$work/runs"
  kill $pid; wait $pid 2> /dev/null
  kill $xpid; wait $xpid 2> /dev/null
done
python3 - "$work/runs" "$tck" <<'PY'
import sys
rows = [list(map(int, l.split())) for l in open(sys.argv[1]) if l.strip()]
tck = int(sys.argv[2])
def mmm(v, f="{:.2f}"):
    v = sorted(v)
    return " / ".join(f.format(x) for x in (v[0], v[len(v) // 2], v[-1]))
print(f"DOS emulator (DOSBox), mode 13h waiting for a key, {len(rows)} runs (min / median / max):")
print(f"  CPU {mmm([r[1] / tck * 10 for r in rows])} % of one core, X server {mmm([r[2] / tck * 10 for r in rows])} %, "
      f"together {mmm([(r[1] + r[2]) / tck * 10 for r in rows])} %")
print(f"  peak RSS {mmm([r[3] / 1024 for r in rows], '{:.1f}')} MB; its window {mmm([r[0] / 1000 for r in rows], '{:.0f}')} ms after start")
PY
