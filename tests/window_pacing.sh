#!/bin/bash
# Window-host real time under a moving pointer: BUILD_DIR WORK_DIR. Runs the
# magazine under Xvfb with real X input from xdotool; the pointer "jiggles"
# 1 screen pixel back and forth 200 times a second, as a hand on a mouse
# does (inside one pixel of the picture, so the program sees no move):
# - the outro's starfield presents as many frames a second with the pointer
#   jiggling as with it still (within 10 %);
# - holding the left button on the article window's bottom frame scrolls as
#   many lines a second with the pointer jiggling as with it still (within
#   10 %). The lines are counted by matching the last frame against
#   kvx-replay's frames of the article scrolled 0, 1, 2, ... lines.
# Each pair is measured up to twice (a loaded machine may slow one run).
# Exit 0 when both hold; the figures are printed.
set -u
support=$(cd "$(dirname "$0")/support" && pwd)
build=$1
work=$2
cd "$work" || exit 1
rm -rf issue ref && cp -r "$build/issue" issue && mkdir ref || exit 1

# The article window scrolled 0, 1, 2, ... lines after a click on its bottom
# frame, with the pointer at (300, 190), as kvx-replay renders it.
{
  printf 'key Space\nkey Space\nwait 500\nmove 160 160\npress left\nrelease left\nwait 100\n'
  for _ in 1 2 3 4 5; do printf 'key Up\nwait 20\n'; done
  printf 'move 300 190\nwait 100\nshot ../ref/000.png\n'
  for i in $(seq 1 220); do printf 'key Down\nwait 20\nshot ../ref/%03d.png\n' "$i"; done
  echo quit
} > ref.kvr
(cd issue && "$build/kvx-replay" ../ref.kvr) || { echo "kvx-replay failed"; exit 1; }
# The probe's hash of each (FNV-1a over the 24-bit pixels), one line each.
convert ref/*.png -depth 8 rgb:- | python3 -c '
import multiprocessing, sys
def fnv(c):
    h = 1469598103934665603
    for i in range(0, len(c), 3):
        h = ((h ^ (c[i] << 16 | c[i + 1] << 8 | c[i + 2])) * 1099511628211) & (2**64 - 1)
    return "%016x" % h
d = sys.stdin.buffer.read()
frames = [d[k:k + 192000] for k in range(0, len(d), 192000)]
with multiprocessing.Pool(4) as pool:
    print("\n".join(pool.map(fnv, frames)))' > ref.hashes || exit 1

cat > inside.sh <<'INSIDE'
#!/bin/bash
set -u
build=$1
source "$SUPPORT/window.sh"
# xdotool commands that jiggle the pointer for about `1` seconds.
jiggle() {
  local n=$(awk -v s="$1" 'BEGIN { print int(s * 100) }') cmd=()
  for _ in $(seq 1 "$n"); do
    cmd+=(mousemove_relative 1 0 sleep 0.005 mousemove_relative -- -1 0 sleep 0.005)
  done
  echo "${cmd[@]}"
}
presents() { grep -c '^present' "$probe"; }
start() {
  probe=$PWD/probe.$1
  : > "$probe"
  start_magazine "$build" issue "$probe" "mag.$1.log" || exit 1
  sleep 0.5
  xdotool key space
  sleep 0.3
  xdotool key space
  sleep 1.5
}

# The starfield: frames in 2 s with the pointer still, then jiggling.
star() {
  start "star$1"
  xdotool mousemove $(at 20 153) click 1  # Quit, the menu's last row
  sleep 1.5
  local f1 t1 f2 t2 f3 t3
  f1=$(presents) t1=$(date +%s%N)
  sleep 2
  f2=$(presents) t2=$(date +%s%N)
  xdotool $(jiggle 2)
  f3=$(presents) t3=$(date +%s%N)
  echo "star $(( (f2 - f1) * 1000000000 / (t2 - t1) )) $(( (f3 - f2) * 1000000000 / (t3 - t2) ))" >> results
  kill -TERM $pid; wait $pid
}

# A hold of about 0.8 s on the bottom frame (still or jiggle): the lines it
# scrolled come from the last frame, its length from the probe's inputs
# (the press and the release; the jiggle moves no pixel of the picture).
hold() {
  start "hold$1$2"
  if [ "$1" = still ]; then
    xdotool mousemove $(at 160 160) mousedown 1 sleep 0.8 mouseup 1
  else
    xdotool mousemove $(at 160 160) mousedown 1 $(jiggle 0.8) mouseup 1
  fi
  sleep 0.2
  xdotool mousemove $(at 300 190)
  sleep 0.4
  local inputs hash
  inputs=$(grep '^input' "$probe" | tail -3 | head -2 | awk '{print $2}' | tr '\n' ' ')
  hash=$(grep '^present' "$probe" | tail -1 | awk '{print $5}')
  echo "hold $1 $hash $inputs" >> results
  kill -TERM $pid; wait $pid
}

star $2
hold still $2
hold jiggle $2
INSIDE
cat > verdict.py <<'PY'
import sys
ref = {h: i for i, h in reversed(list(enumerate(open("ref.hashes").read().split())))}
end = max(ref.values())
def within(a, b): return a > 0 and abs(b - a) <= 0.1 * a
star_ok = hold_ok = False
holds = {}
for line in open("results"):
    w = line.split()
    if w[0] == "star":
        still, moving = int(w[1]), int(w[2])
        ok = within(still, moving)
        print(f"starfield: {still} frames a second with the pointer still, {moving} jiggling: {'within' if ok else 'NOT within'} 10 %")
        star_ok |= ok
    elif w[0] == "hold":
        lines = ref.get(w[2])
        secs = (int(w[4]) - int(w[3])) / 1e9 if len(w) >= 5 else 0
        if lines is None or secs <= 0:
            print(f"hold, pointer {w[1]}: the last frame is none of the article's positions")
            rate = 0
        else:
            rate = lines / secs
            print(f"hold, pointer {w[1]}: {lines} lines in {secs:.3f} s, {rate:.0f} lines a second" +
                  (" (the article's end)" if lines == end else ""))
        holds[w[1]] = rate if lines != end else 0
        if w[1] == "jiggle" and "still" in holds:
            ok = within(holds["still"], holds["jiggle"])
            print(f"  jiggling scrolls {'within' if ok else 'NOT within'} 10 % of still")
            hold_ok |= ok
sys.exit(0 if star_ok and hold_ok else 1)
PY
rm -f results
source "$support/window.sh"
for attempt in 1 2; do
  SUPPORT=$support on_private_display bash inside.sh "$build" "$attempt" ||
    { echo "window run failed"; cat mag.*.log; exit 1; }
  python3 verdict.py > verdict.txt && { cat verdict.txt; exit 0; }
done
cat verdict.txt
exit 1
