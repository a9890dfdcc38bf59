#!/bin/bash
# The Windows edition's figures beside the native ones, measured the same
# way (docs/performance.md): the zip's size, start-up to the first intro
# picture and idle CPU on the main screen of kvx-mag under its own Xvfb,
# natively (build/) and under Wine (build-win/, scripts/build-windows.sh).
#
#   bench/run-windows.sh [RUNS]     RUNS start-ups each (default 5)
#
# Start-up is from just before the program is started to the first present
# of the first intro picture (KVX_PROBE); under Wine the prefix exists and
# its server runs already, as on a second start. Idle CPU is utime + stime
# of the program over 10 s on the main screen with the music on, and under
# Wine also of the Wine server, which carries the program's waits.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
runs=${1:-5}
native=$src/build
win=$src/build-win
[ -x "$native/kvx-mag" ] || { echo "bench/run-windows.sh: build $native first"; exit 1; }
[ -f "$win/kvx-mag.exe" ] || { echo "bench/run-windows.sh: run scripts/build-windows.sh first"; exit 1; }
work=$(mktemp -d /tmp/kvx-winbench-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
for f in kvx-mag.zar kvx-mag.dat funkychs.mod quorbeas.mod CT-VOICE.DRV; do
  mkdir -p "$work/issue" && cp "$native/issue/$f" "$work/issue/"
done

zip=$(ls "$win"/kvx-mag-*-win64.zip 2>/dev/null | head -n1)
[ -n "$zip" ] && echo "zip: $(basename "$zip") $(stat -c %s "$zip") bytes   goal < 4 MB (4000000 bytes)"

cat >"$work/one.sh" <<'ONE'
#!/bin/bash
# KIND (native or wine) OUT: one start-up and, with CPU=1, 10 s idle on the main screen.
set -u
kind=$1 out=$2
cd "$WORK/issue"
rm -f "$out.probe"
t0=$(date +%s%N)
if [ "$kind" = native ]; then
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null KVX_PROBE="$out.probe" "$NATIVE/kvx-mag" >"$out.log" 2>&1 &
else
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=NUL KVX_PROBE="$out.probe" wine "$WIN/kvx-mag.exe" >"$out.log" 2>&1 &
fi
pid=$!
for _ in $(seq 1 3000); do
  grep -q '^present [0-9]* 648 [0-9]\{5\}' "$out.probe" 2>/dev/null && break
  sleep 0.005
done
echo "t0 $t0" >"$out.t0"
if [ "${CPU:-0}" = 1 ]; then
  xdotool key --delay 0 space space
  sleep 3
  tck=$(getconf CLK_TCK)
  server=$(pgrep -n -x wineserver || true)
  a=$(awk '{print $14 + $15}' /proc/$pid/stat)
  sa=0 sb=0
  [ -n "$server" ] && sa=$(awk '{print $14 + $15}' /proc/$server/stat)
  sleep 10
  b=$(awk '{print $14 + $15}' /proc/$pid/stat)
  [ -n "$server" ] && sb=$(awk '{print $14 + $15}' /proc/$server/stat)
  echo "$a $b $sa $sb $tck" >"$out.cpu"
fi
kill -TERM $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
ONE
source "$src/tests/support/window.sh"
wineboot -i >/dev/null 2>&1 || true
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
cat >"$work/all.sh" <<ALL
#!/bin/bash
wineserver -p 2>/dev/null  # the server stays between the runs
wine cmd /c exit >/dev/null 2>&1 || true
for i in \$(seq 1 $runs); do
  bash "$work/one.sh" native "$work/native-\$i"
  bash "$work/one.sh" wine "$work/wine-\$i"
done
CPU=1 bash "$work/one.sh" native "$work/native-cpu"
CPU=1 bash "$work/one.sh" wine "$work/wine-cpu"
ALL
WORK=$work NATIVE=$native WIN=$win on_private_display bash "$work/all.sh"
python3 - "$work" "$runs" <<'PY'
import sys, statistics
w, runs = sys.argv[1], int(sys.argv[2])
def startup(tag):
    t0 = int(open(f"{w}/{tag}.t0").read().split()[1])
    for line in open(f"{w}/{tag}.probe"):  # universal newlines: Windows' CR LF too
        p = line.split()
        if p[0] == "present" and p[2] == "648" and int(p[3]) > 32000:
            return (int(p[1]) - t0) / 1e6
    return float("nan")
for kind in ("native", "wine"):
    ms = [startup(f"{kind}-{i}") for i in range(1, runs + 1)]
    print(f"{kind}: start-up to the first intro picture: median {statistics.median(ms):.0f} ms "
          f"({', '.join(f'{m:.0f}' for m in ms)})")
    try:
        a, b, sa, sb, tck = map(int, open(f"{w}/{kind}-cpu.cpu").read().split())
        extra = f", Wine server {(sb - sa) / tck / 10 * 100:.2f}%" if kind == "wine" else ""
        print(f"{kind}: idle CPU on the main screen, music on: {(b - a) / tck / 10 * 100:.2f}% of one core{extra}")
    except (OSError, ValueError):
        print(f"{kind}: idle CPU not measured")
PY
