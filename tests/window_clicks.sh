#!/bin/bash
# Window-host input run: BUILD_DIR WORK_DIR [CLICKS]. Plays the magazine in
# the window host under Xvfb with real X input from xdotool and checks what
# the frames show (KVX_PROBE logs a hash of every presented frame):
# - CLICKS (default 200) clicks on the inactive article window, held 20 to
#   200 ms: each must leave the window active, so the Down after it scrolls
#   the article one line; the frame then is the one kvx-replay renders for
#   the same actions;
# - a press and a release sent together (xdotool click) on a menu entry
#   open the article, again as kvx-replay shows it;
# - a '+' run, whose free-memory line is printed in every turn, presents no
#   frame while nothing changes.
# Exit 0 when all holds; the counts are printed.
set -u
support=$(cd "$(dirname "$0")/support" && pwd)
build=$1
work=$2
clicks=${3:-200}
cd "$work" || exit 1
rm -rf issue && cp -r "$build/issue" issue || exit 1

# The expected frames, from the replay host: the shot's RGB hashed as the
# probe hashes a frame (FNV-1a over the 24-bit pixels).
frame_hash() {
  convert "$1" -depth 8 rgb:- | python3 -c '
import sys
d = sys.stdin.buffer.read()
h = 1469598103934665603
for i in range(0, len(d), 3):
    h = ((h ^ (d[i] << 16 | d[i + 1] << 8 | d[i + 2])) * 1099511628211) & (2**64 - 1)
print("%016x" % h)'
}
cat > article.kvr <<'KVR'
key Space
key Space
wait 500
click 300 190
wait 100
click 160 110
wait 100
key Down
wait 100
shot ../article.png
quit
KVR
cat > menu.kvr <<'KVR'
key Space
key Space
wait 500
move 20 53
press left
release left
wait 300
shot ../menu.png
quit
KVR
(cd issue && "$build/kvx-replay" ../article.kvr && "$build/kvx-replay" ../menu.kvr) || { echo "kvx-replay failed"; exit 1; }
want_article=$(frame_hash article.png)
want_menu=$(frame_hash menu.png)

cat > inside.sh <<'INSIDE'
#!/bin/bash
set -u
build=$1 clicks=$2 probe=$PWD/probe
source "$SUPPORT/window.sh"
start() {
  : > "$probe"
  start_magazine "$build" issue "$probe" mag.log "${1:-}" || exit 1
  sleep 0.5
  xdotool key space
  sleep 0.3
  xdotool key space
  sleep 0.8
}
last_hash() { grep '^present' "$probe" | tail -1 | awk '{print $5}'; }

start
for i in $(seq 0 $((clicks - 1))); do
  xdotool mousemove $(at 300 190) click 1
  sleep 0.04
  xdotool mousemove $(at 160 110) mousedown 1
  sleep "$(printf '0.%03d' $((20 + (i * 37) % 181)))"
  xdotool mouseup 1
  sleep 0.03
  xdotool key Down
  sleep 0.06
  echo "click $i $(last_hash)" >> hashes
  xdotool key Up
  sleep 0.03
done
kill -TERM $pid; wait $pid

start
xdotool mousemove $(at 20 53) click 1
sleep 0.3
echo "menu $(last_hash)" >> hashes
kill -TERM $pid; wait $pid

start +
a=$(grep -c '^present' "$probe")
sleep 2
echo "plus $(( $(grep -c '^present' "$probe") - a ))" >> hashes
kill -TERM $pid; wait $pid
INSIDE
rm -f hashes
source "$support/window.sh"
SUPPORT=$support on_private_display bash inside.sh "$build" "$clicks" || { echo "window run failed"; cat mag.log; exit 1; }
active=$(awk -v w="$want_article" '$1 == "click" && $3 == w' hashes | wc -l)
echo "clicks on the inactive article window that left it active: $active of $clicks"
menu=$(awk -v w="$want_menu" '$1 == "menu" && $2 == w' hashes | wc -l)
echo "press and release together on a menu entry opened it: $menu of 1"
plus=$(awk '$1 == "plus" {print $2}' hashes)
echo "frames presented in 2 s of a '+' run on the main screen: $plus"
[ "$active" -ge $((clicks - clicks / 200)) ] && [ "$menu" = 1 ] && [ "$plus" = 0 ]
