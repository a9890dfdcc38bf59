#!/bin/bash
# A display that goes away: BUILD_DIR WORK_DIR. Starts the magazine on a
# private Xvfb, ends the server under it, and expects the magazine to end
# within 10 s with status 1 and its one line, without Xlib's own message.
# Exit 0 when all holds.
set -u
build=$1
work=$2
cd "$work" || exit 1
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> display.txt 2> xvfb.log &
xpid=$!
for i in $(seq 1 100); do [ -s display.txt ] && break; sleep 0.1; done
[ -s display.txt ] || { echo "Xvfb did not start"; cat xvfb.log; kill $xpid; exit 1; }
display=:$(cat display.txt)
(cd "$build/issue" && exec env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY="$display" "$build/kvx-mag") \
  > mag.log 2>&1 &
pid=$!
found=0
for i in $(seq 1 200); do
  if xwininfo -display "$display" -name "KVX Magazine" > /dev/null 2>&1; then found=1; break; fi
  sleep 0.1
done
kill $xpid
wait $xpid
[ $found = 1 ] || { echo "no window named KVX Magazine after 20 s"; kill -KILL $pid; cat mag.log; exit 1; }
for i in $(seq 1 100); do kill -0 $pid 2> /dev/null || break; sleep 0.1; done
if kill -0 $pid 2> /dev/null; then
  echo "kvx-mag still runs 10 s after its display went away"
  kill -KILL $pid
  exit 1
fi
wait $pid
rc=$?
status=0
[ $rc = 1 ] || { echo "kvx-mag ended with $rc"; status=1; }
# Besides the line about a missing audio device, only this one.
lines=$(grep -v '^kvx-mag: no audio device: playing silently' mag.log)
[ "$lines" = "kvx-mag: the display was lost" ] || { echo "kvx-mag printed:"; cat mag.log; status=1; }
exit $status
