# Shell helpers for runs of the window host under Xvfb (sourced by the
# window tests, scripts/test-windows.sh, bench/run-all.sh and
# bench/window-sizes.sh).

# start_magazine BUILD ISSUE_DIR PROBE_FILE LOG [ARG]: starts kvx-mag from the
# issue folder with the probe on (KVX_PROBE) and SDL's disk audio driver (so
# the mixer runs without a device); sets pid, id (the window) and X, Y (its
# place on the screen). Fails when no window comes within 10 s.
start_magazine() {
  local build=$1 issue=$2 probe=$3 log=$4 arg=${5:-}
  (cd "$issue" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null KVX_PROBE="$probe" exec "$build/kvx-mag" $arg) \
    > "$log" 2>&1 &
  pid=$!
  id=
  for _ in $(seq 1 2000); do
    id=$(xdotool search --name "KVX Magazine" 2> /dev/null | head -1)
    [ -n "$id" ] && break
    sleep 0.005
  done
  [ -n "$id" ] || { echo "no window named KVX Magazine"; kill "$pid"; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool windowfocus "$id" 2> /dev/null
  return 0
}

# at PX PY: the screen position of pixel (PX, PY) of the picture in the
# 960 x 720 window: 3 and 3.6 screen pixels per picture pixel, aimed at the
# middle of one.
at() { echo $((X + $1 * 3 + 1)) $((Y + ($2 * 36 + 18) / 10)); }

# cpu_ticks PID: user and system time of the process so far, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# on_private_display CMD...: runs CMD with DISPLAY set to an Xvfb of its own
# (XVFB_SCREEN, default 1280x1024x24), whose number the server picks itself,
# so runs side by side never meet on one display, and XVFB_PID its process;
# returns CMD's status.
on_private_display() {
  local fd_file xpid status
  fd_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x1024x24}" -nolisten tcp 3> "$fd_file" 2> /dev/null &
  xpid=$!
  for _ in $(seq 1 100); do [ -s "$fd_file" ] && break; sleep 0.1; done
  if [ ! -s "$fd_file" ]; then
    echo "Xvfb did not start"
    kill "$xpid" 2> /dev/null
    rm -f "$fd_file"
    return 1
  fi
  DISPLAY=:$(cat "$fd_file") XVFB_PID=$xpid "$@"
  status=$?
  kill "$xpid"
  wait "$xpid" 2> /dev/null
  rm -f "$fd_file"
  return $status
}
