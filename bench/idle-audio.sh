#!/bin/bash
# Idle CPU of kvx-mag on the main screen to the microsecond, thread by
# thread (from /proc/PID/task/*/schedstat, so not in whole clock ticks): with
# music, in '+' mode with music, and with music off (the issue without its
# songs); RUNS runs of each (default 3), each measuring SECONDS (default 20)
# after the main screen has settled; min / median / max of all threads and
# the median of each thread. The probe is off (it hashes every frame).
#   bench/idle-audio.sh [BUILD_DIR] [RUNS] [SECONDS]
# Needs Xvfb, xdotool and python3.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/support/window.sh"
build=$(cd "${1:-$here/../build}" && pwd) || exit 2
runs=${2:-3} seconds=${3:-20}
[ -x "$build/kvx-mag" ] && [ -f "$build/issue/kvx-mag.zar" ] ||
  { echo "idle-audio: build kvx-mag and the issue first" >&2; exit 2; }
work=$(mktemp -d /tmp/kvx-idle.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/mute"
cp "$build/issue/"* "$work/mute/"
rm -f "$work/mute/"*.mod
cat > "$work/one.sh" <<'ONE'
#!/bin/bash
# ISSUE ARG OUT: the threads' CPU time over the measured seconds, one line each.
set -u
issue=$1 arg=$2 out=$3
source "$SUPPORT/window.sh"
threads() {
  for t in /proc/$pid/task/*; do
    echo "$(basename "$t") $(cut -d' ' -f1 "$t/schedstat") $(tr ' ' _ < "$t/comm")"
  done
}
start_magazine "$BUILD" "$issue" "" "$out.log" "$arg" || exit 1
sleep 0.5
xdotool key space; sleep 0.3; xdotool key space; sleep 3
threads > "$out.a"
sleep "$SECONDS_MEASURED"
threads > "$out.b"
kill -TERM $pid
wait $pid
ONE
for kind in music plus mute; do
  for i in $(seq 1 "$runs"); do
    case $kind in
      music) issue=$build/issue arg= ;;
      plus) issue=$build/issue arg=+ ;;
      mute) issue=$work/mute arg= ;;
    esac
    BUILD="$build" SUPPORT="$here/../tests/support" SECONDS_MEASURED="$seconds" on_private_display \
      bash "$work/one.sh" "$issue" "$arg" "$work/$kind.$i" > "$work/$kind.$i.run" 2>&1 ||
      { echo "run $kind $i failed:"; cat "$work/$kind.$i.run"; }
  done
done
python3 - "$work" "$runs" "$seconds" <<'PY'
import sys
w, runs, secs = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
def read(f):
    try: return {l.split()[0]: (int(l.split()[1]), l.split()[2]) for l in open(f) if l.strip()}
    except OSError: return {}
mid = lambda v: sorted(v)[len(v) // 2]
for kind, what in (("music", "main screen, music on"), ("plus", "'+' mode, music on"), ("mute", "main screen, music off")):
    totals, per = [], {}
    for i in range(1, runs + 1):
        a, b = read(f"{w}/{kind}.{i}.a"), read(f"{w}/{kind}.{i}.b")
        if not b: continue
        total = 0
        for tid, (ns, name) in b.items():
            d = ns - a.get(tid, (0, name))[0]
            total += d
            per.setdefault(name, []).append(d / 1e9 / secs * 100)
        totals.append(total / 1e9 / secs * 100)
    if not totals:
        print(f"idle CPU, {what}: not measured"); continue
    t = sorted(totals)
    threads = ", ".join(f"{n} {mid(v):.3f}" for n, v in sorted(per.items(), key=lambda kv: -mid(kv[1])) if mid(v) >= 0.001)
    print(f"idle CPU, {what}: {t[0]:.3f} / {mid(t):.3f} / {t[-1]:.3f} % of one core ({len(t)} runs of {secs:g} s; "
          f"median by thread: {threads})")
PY
