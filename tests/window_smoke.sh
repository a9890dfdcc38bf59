#!/bin/bash
# Window-host smoke run: BUILD_DIR WORK_DIR. Starts kvx-demo (the kit
# demonstration in the window host) under Xvfb, checks the window's size,
# compares its picture with the replay host's shot of the same program
# (kvx-demo-replay), measures idle CPU, then closes the window; then the
# same picture once more with SDL's renderer scaling a texture
# (SDL_FRAMEBUFFER_ACCELERATION=1: Mesa's OpenGL on the CPU under Xvfb); then
# the magazine: closed, it ends with 0 at once, also when its audio output is
# slow to close. Exit 0 when all holds.
set -u
build=$1
work=$2
support=$(cd "$(dirname "$0")/support" && pwd)
cd "$work" || exit 1
cat > shot.kvr <<'KVR'
move 160 100
wait 200
shot replay.png
quit
KVR
"$build/kvx-demo-replay" shot.kvr || { echo "kvx-demo-replay failed"; exit 1; }

# Inside Xvfb: a 1280 x 1024 screen, pointer at its centre (640, 512), which
# lies at (160, 100) of the centred 960 x 720 window's picture.
cat > inside.sh <<'INSIDE'
#!/bin/bash
set -u
build=$1 support=$2
"$build/kvx-demo" > mag.log 2>&1 &
pid=$!
found=0
for i in $(seq 1 200); do
  if xwininfo -name "KVX Magazine" > win.txt 2>/dev/null; then found=1; break; fi
  sleep 0.1
done
if [ $found = 0 ]; then echo "no window named KVX Magazine after 20 s"; kill -TERM $pid 2>/dev/null; exit 1; fi
sleep 1.5
if ! kill -0 $pid 2>/dev/null; then echo "kvx-demo ended early"; cat mag.log; exit 1; fi
w=$(awk '/Width:/ {print $2}' win.txt)
h=$(awk '/Height:/ {print $2}' win.txt)
echo "window ${w}x${h}"
status=0
[ "$w" = 960 ] && [ "$h" = 720 ] || { echo "window is not 960 x 720"; status=1; }
id=$(awk '/Window id:/ {print $4}' win.txt)
# A capture never waits for a click: without a window id it is not tried.
[ -n "$id" ] && { timeout 20 import -window "$id" window.png 2>/dev/null ||
  timeout 20 sh -c "xwd -id '$id' -silent | convert xwd:- window.png"; }
tck=$(getconf CLK_TCK)
a=$(awk '{print $14 + $15}' /proc/$pid/stat)
sleep 3
b=$(awk '{print $14 + $15}' /proc/$pid/stat)
echo "idle cpu: $(( (b - a) * 100 / (3 * tck) ))% of one core ($((b - a)) ticks in 3 s at $tck/s)"
[ $(( (b - a) * 100 / (3 * tck) )) -lt 25 ] || { echo "idle CPU too high"; status=1; }
kill -TERM $pid
wait $pid
rc=$?
[ $rc = 0 ] || { echo "kvx-demo ended with $rc on close"; status=1; }

# The renderer's picture, where SDL has an OpenGL renderer to give.
SDL_FRAMEBUFFER_ACCELERATION=1 "$build/kvx-demo" > gpu.log 2>&1 &
pid=$!
for i in $(seq 1 200); do xwininfo -name "KVX Magazine" > gpu.txt 2>/dev/null && break; sleep 0.1; done
sleep 1.5
gid=$(awk '/Window id:/ {print $4}' gpu.txt)
grep -q -E 'swrast|llvmpipe|_dri\.so|libGLX_mesa' /proc/$pid/maps && echo "renderer: OpenGL" || echo "renderer: none here (the window's surface instead)"
[ -n "$gid" ] && { timeout 20 import -window "$gid" window-gpu.png 2>/dev/null ||
  timeout 20 sh -c "xwd -id '$gid' -silent | convert xwd:- window-gpu.png"; }
kill -TERM $pid
wait $pid

# The magazine itself, from its issue directory, with no audio device: it
# must start, run its intro and end with 0 when the window is closed.
if [ -f "$build/issue/kvx-mag.zar" ]; then
  (cd "$build/issue" && exec "$build/kvx-mag") > issue.log 2>&1 &
  pid=$!
  sleep 3
  if kill -0 $pid 2>/dev/null; then
    a=$(awk '{print $14 + $15}' /proc/$pid/stat)
    sleep 2
    b=$(awk '{print $14 + $15}' /proc/$pid/stat)
    echo "magazine intro cpu: $(( (b - a) * 100 / (2 * tck) ))% of one core"
    kill -TERM $pid
    wait $pid
    rc=$?
    [ $rc = 0 ] || { echo "kvx-mag ended with $rc on close"; cat issue.log; status=1; }
    # Without an audio device, one line of its own and none of the sound
    # system's ("ALSA lib ..."); with one, nothing.
    others=$(grep -cv '^kvx-mag: no audio device: playing silently' issue.log)
    ours=$(grep -c '^kvx-mag: no audio device: playing silently' issue.log)
    [ "$others" = 0 ] && [ "$ours" -le 1 ] || { echo "kvx-mag printed more than its one audio line:"; cat issue.log; status=1; }
  else
    wait $pid
    echo "kvx-mag ended early with $?"
    cat issue.log
    status=1
  fi
fi

# Closed by the reader 2 s in (the window manager's close, as its close
# button sends it), with an audio output that takes seconds to close (SDL's
# disk driver waiting 10 s a buffer, as a sound server may make the close
# wait): the window is gone and the program has ended with 0 well before the
# output could have closed (bench/run-all.sh measures the time).
if [ -f "$build/issue/kvx-mag.zar" ]; then
  (cd "$build/issue" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIODELAY=10000 \
    exec "$build/kvx-mag") > slow-audio.log 2>&1 &
  pid=$!
  id=
  for _ in $(seq 1 200); do
    id=$(xwininfo -name "KVX Magazine" 2> /dev/null | awk '/Window id:/ {print $4}')
    [ -n "$id" ] && break
    sleep 0.05
  done
  sleep 2
  t0=$(date +%s%N)
  python3 "$support/wm_close.py" "$id"
  while [ -n "$id" ] && xwininfo -id "$id" > /dev/null 2>&1; do sleep 0.002; done
  t1=$(date +%s%N)
  # Ended, or still waiting for the output: 1 s is far from either.
  for _ in $(seq 1 100); do kill -0 $pid 2> /dev/null || break; sleep 0.01; done
  t2=$(date +%s%N)
  echo "closed: window gone after $(( (t1 - t0) / 1000000 )) ms, ended after $(( (t2 - t0) / 1000000 )) ms"
  [ -n "$id" ] || { echo "no window named KVX Magazine"; status=1; }
  if kill -0 $pid 2> /dev/null; then
    echo "kvx-mag still running 1 s after its window was closed"
    kill -KILL $pid
    wait $pid 2> /dev/null
    status=1
  else
    wait $pid
    rc=$?
    [ $rc = 0 ] || { echo "kvx-mag ended with $rc on close"; cat slow-audio.log; status=1; }
  fi
fi

# From a folder without an issue: the one beside the program, or the one
# --issue names. Without an issue it would end at once with status 1; found,
# it runs until told to stop and then ends with 0.
if [ -f "$build/issue/kvx-mag.zar" ]; then
  mkdir -p elsewhere
  for how in beside named; do
    opts=; [ $how = named ] && opts="--issue $build/issue"
    (cd elsewhere && timeout --preserve-status -s TERM 2 "$build/kvx-mag" $opts) > elsewhere-$how.log 2>&1
    rc=$?
    [ $rc = 0 ] || { echo "kvx-mag from another folder ($how) ended with $rc"; cat elsewhere-$how.log; status=1; }
  done
fi
exit $status
INSIDE
source "$support/window.sh"
on_private_display bash inside.sh "$build" "$support" || exit 1

# The window's pictures, sampled at the centre of each picture pixel, against
# the replay shot: nearly every pixel must match.
for shot in window window-gpu; do
  [ -f $shot.png ] || { echo "no capture $shot.png"; exit 1; }
  convert $shot.png -filter point -resize '320x200!' $shot-small.png
  convert replay.png $shot-small.png -compose difference -composite -threshold 12% -format '%[fx:mean]' info: > diff.txt
  echo "$shot: differing fraction $(cat diff.txt)"
  awk '{ exit !($1 < 0.03) }' diff.txt || { echo "$shot: picture differs from the replay shot"; exit 1; }
done
exit 0
