#!/bin/bash
# Every performance figure of the reader, each with its peer or limit:
#   bench/run-all.sh [BUILD_DIR]      (default: build; needs the issue built)
# Google Benchmark runs of the kit, the GUI library, SHOWPCX, the present
# path and the mixer beside memset/memcpy, SDL_image and libopenmpt; then
# whole-program runs: the scripted magazine in kvx-replay (wall time, polls
# per virtual second, peak memory) and kvx-mag in a window under Xvfb
# (start-up, idle CPU with music on and off, input latency, peak memory,
# the starfield's frames a second and CPU with the pointer still and moving,
# the time a closed window takes to go and the program to end, and by window
# size: bench/window-sizes.sh), the hold-to-scroll rate on the machine's
# clock, and idle CPU thread by thread (bench/idle-audio.sh).
# Needs Xvfb, xdotool, openmpt123, GNU time and python3.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/support/window.sh"  # on_private_display
build=$(cd "${1:-$here/../build}" && pwd) || exit 2
for t in bench_kit bench_gui bench_mixpeer first_picture kvx-replay kvx-mag; do
  [ -x "$build/$t" ] || { echo "run-all: $build/$t is missing: build it first" >&2; exit 2; }
done
[ -f "$build/issue/kvx-mag.zar" ] || { echo "run-all: $build/issue is not built" >&2; exit 2; }
for c in Xvfb xdotool openmpt123 /usr/bin/time python3; do
  command -v "$c" > /dev/null || { echo "run-all: $c is not installed (scripts/setup.sh)" >&2; exit 2; }
done
work=$(mktemp -d /tmp/kvx-perf.XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) threads," \
  "load $(cut -d' ' -f1-3 /proc/loadavg); $(uname -sr)"
echo

# ---- Google Benchmark: hot paths beside their peers ---------------------------
bench() {  # NAME FILTER -> JSON in $work/NAME.json
  "$build/$1" --benchmark_filter="$2" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=json > "$work/$1.json" 2> /dev/null
}
bench bench_kit 'BM_(RectFillScreen|MemsetScreen|PbmSave/0|PbmRestore/0|MemcpyPbm)$'
bench bench_gui '.'
bench bench_mixpeer '.'
openmpt_s=$( { /usr/bin/time -f "%U %S" openmpt123 --batch --quiet --stdout --samplerate 9000 --channels 2 \
  --no-float "$build/issue/funkychs.mod" | wc -c > "$work/openmpt.bytes"; } 2>&1 | awk '{print $1 + $2}')

python3 - "$work" "$openmpt_s" <<'PY'
import json, sys
work, openmpt_cpu = sys.argv[1], float(sys.argv[2] or 0)
med = {}
counters = {}
for n in ("bench_kit", "bench_gui", "bench_mixpeer"):
    try:
        for b in json.load(open(f"{work}/{n}.json"))["benchmarks"]:
            if b.get("aggregate_name") == "median":
                t = b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3}[b["time_unit"]]
                med[b["run_name"]] = t
                counters[b["run_name"]] = b
    except (OSError, ValueError, KeyError):
        pass
def us(name): return med.get(name, float("nan")) * 1e6
rows = []
def ratio(name, peer, target, what):
    a, b = us(name), us(peer)
    r = a / b if b else float("nan")
    rows.append((what, f"{a:.2f} us", f"{peer[3:]} {b:.2f} us", f"{r:.2f}x", target, "yes" if r <= float(target[2:-1]) else "NO"))
ratio("BM_RectFillScreen", "BM_MemsetScreen", "<= 3x", "rectangle fill, 320 x 200")
ratio("BM_PaneSave", "BM_MemcpyPane", "<= 3x", "pane save, article window 220 x 111")
ratio("BM_PaneRestore", "BM_MemcpyPane", "<= 3x", "pane restore, article window")
ratio("BM_ShowPcx", "BM_SdlImagePcx", "<= 1x", "SHOWPCX, first intro picture")
def limit(name, lim_us, what, peer="-"):
    a = us(name)
    rows.append((what, f"{a:.2f} us", peer, "-", f"< {lim_us:g} us", "yes" if a < lim_us else "NO"))
limit("BM_DrawTextEnd200K", 1000, "drawText, end of a 200 KB article")
limit("BM_DrawTextEnd200KNewText", 1000, "  the same, first draw after newText")
limit("BM_DrawTextStart200K", 1000, "drawText, start of a 200 KB article")
rows.append(("shuffleToTop of three windows", f"{us('BM_ShuffleToTopOfThree'):.2f} us",
             f"memcpy of their panes twice {us('BM_MemcpyThreePanesTwice'):.2f} us",
             f"{us('BM_ShuffleToTopOfThree') / us('BM_MemcpyThreePanesTwice'):.1f}x", "-", "-"))
frame = 1e6 / 70
for n, what in (("BM_PresentCompose", "present: visible window to ARGB"),
                ("BM_PresentScaled", "present: ARGB scaled to the 960 x 720 window")):
    rows.append((what, f"{us(n):.2f} us", f"memcpy of a frame {us('BM_MemcpyFrame'):.2f} us",
                 f"{us(n) / frame * 100:.2f}% of a frame", f"< 1/70 s", "yes" if us(n) < frame else "NO"))
for size in ("960/720", "3840/2400"):
    n = f"BM_PresentStarfield/{size}"
    rows.append((f"present: a starfield frame boxed and rescaled, {size.replace('/', ' x ')}", f"{us(n):.2f} us",
                 f"{counters.get(n, {}).get('rects', float('nan')):.0f} rectangles",
                 f"{us(n) / frame * 100:.2f}% of a frame", "-", "-"))
kit = med.get("BM_KitMixSecond", float("nan"))
mpt = med.get("BM_OpenmptSecond9000", float("nan"))
rows.append(("mixing 1 s of the first song", f"{kit * 1e3:.2f} ms", f"libopenmpt at 9000 Hz {mpt * 1e3:.2f} ms",
             f"{kit / mpt:.2f}x", "-", "-"))
apart = med.get("BM_KitMixSecondVolumesApart", float("nan"))
rows.append(("  the same, the four volumes apart", f"{apart * 1e3:.2f} ms", "the song whole and three channels alone",
             f"{apart / kit:.2f}x of one", "-", "-"))
for s in (10, 100):
    part = med.get(f"BM_KitVolumesPartAfter/{s}/iterations:3", float("nan"))
    rows.append((f"  MODVOLUME parting them after {s} s of the song", f"{part * 1e3:.1f} ms",
                 "three channels played that far", "-", "-", "-"))
try:
    audio_s = int(open(f"{work}/openmpt.bytes").read()) / (9000 * 4)
    per = openmpt_cpu / audio_s * 1e3 if audio_s else float("nan")
    rows.append(("  openmpt123 --samplerate 9000, same song", f"{per:.2f} ms per audio s",
                 f"{audio_s:.0f} s of audio in {openmpt_cpu:.2f} s CPU (10 ms ticks)", "-", "-", "-"))
except (OSError, ValueError):
    pass
hold = counters.get("BM_HoldToScrollRate/iterations:1", {})
rows.append(("hold-to-scroll, article window", f"{hold.get('lines_per_s', float('nan')):.0f} lines/s",
             "of the machine's clock (one line per loop turn)", "-", "-", "-"))
w = [max(len(str(r[i])) for r in rows + [("figure", "value", "peer", "ratio", "target", "met")]) for i in range(6)]
for r in [("figure", "value", "peer", "ratio", "target", "met")] + rows:
    print("  ".join(str(c).ljust(w[i]) for i, c in enumerate(r)))
PY
echo

# ---- The scripted magazine in kvx-replay --------------------------------------
mkdir -p "$work/replay"
cp "$build/issue/"* "$work/replay/"
(cd "$work/replay" && KVX_REPLAY_STATS=1 /usr/bin/time -f "time %e %M" "$build/kvx-replay" "$here/whole-run.kvr") \
  > /dev/null 2> "$work/replay.err"
read -r wall rss < <(awk '/^time / {print $2, $3}' "$work/replay.err")
virt=$(sed -n 's/.*virtual \([0-9.]*\) s.*/\1/p' "$work/replay.err")
printf 'whole scripted run (intro, 14 articles, outro): %s s wall for %s s virtual   target < 0.5 s\n' "$wall" "$virt"
awk -v k="$rss" 'BEGIN { printf "peak RSS of that run: %.1f MB   target < 40 MB\n", k / 1024 }'
printf 'key Space\nkey Space\nwait 11000\nquit\n' > "$work/idle.kvr"
printf 'key Space\nkey Space\nwait 1000\nquit\n' > "$work/zero.kvr"
(cd "$work/replay" && KVX_REPLAY_STATS=1 "$build/kvx-replay" "$work/idle.kvr") > /dev/null 2> "$work/idle.err"
(cd "$work/replay" && KVX_REPLAY_STATS=1 "$build/kvx-replay" "$work/zero.kvr") > /dev/null 2> "$work/zero.err"
python3 - "$work" <<'PY'
import re, sys
w = sys.argv[1]
def stats(f):
    m = re.search(r"polls (\d+), frames (\d+), virtual ([0-9.]+)", open(f).read())
    return (int(m[1]), int(m[2]), float(m[3])) if m else (0, 0, 0.0)
a, b = stats(f"{w}/idle.err"), stats(f"{w}/zero.err")
dt = a[2] - b[2]
if dt > 0:
    print(f"kvx-replay on the main screen: {(a[0] - b[0]) / dt:.0f} interrupt moments per virtual second, "
          f"{(a[1] - b[1]) / dt:.1f} frames per virtual second (nothing changes)   idle: 10 (a 100 ms wait each)")
PY
echo

# ---- kvx-mag in a window under Xvfb -------------------------------------------
mkdir -p "$work/mute"
cp "$build/issue/"* "$work/mute/"
rm -f "$work/mute/"*.mod  # music off: the songs are missing, the magazine runs on without them
cat > "$work/inside.sh" <<'INSIDE'
#!/bin/bash
# ISSUE_DIR PROBE_FILE OUT_PREFIX LATENCY(0/1): start-up with keys at once, idle CPU, latency, peak memory.
set -u
issue=$1 probe=$2 out=$3 latency=$4
tck=$(getconf CLK_TCK)
source "$SUPPORT/window.sh"
t0=$(date +%s%N)
start_magazine "$BUILD" "$issue" "$probe" "$out.log" || exit 1
xdotool key --delay 0 space space
echo "t0 $t0" > "$out.t0"
sleep 3  # on the main screen, settled
grep '^present' "$probe" | tail -1 > "$out.settled"
a=$(cpu_ticks $pid)
sleep 10
b=$(cpu_ticks $pid)
echo "$a $b $tck" > "$out.cpu"
if [ "$latency" = 1 ]; then
  wc -l < "$probe" > "$out.mark"
  # Pointer moves over the picture (the window is centred on the 1280 x 1024 screen).
  for i in $(seq 1 100); do
    xdotool mousemove $((400 + (i % 10) * 40)) $((400 + (i % 7) * 30))
    sleep 0.037
  done
  wc -l < "$probe" > "$out.mark2"
  # Arrow keys that scroll the article window, the active one.
  for i in $(seq 1 100); do
    xdotool key --delay 0 Down
    sleep 0.053
  done
fi
grep VmHWM /proc/$pid/status | awk '{print $2}' > "$out.hwm"
# Closed as a reader closes it (SDL turns the signal into the same quit as
# the window manager's close): until the window is gone, until the end.
t1=$(date +%s%N)
kill -TERM $pid
while xwininfo -id "$id" > /dev/null 2>&1; do sleep 0.002; done
t2=$(date +%s%N)
wait $pid
t3=$(date +%s%N)
echo "$(( (t2 - t1) / 1000000 )) $(( (t3 - t1) / 1000000 ))" > "$out.close"
INSIDE
cat > "$work/busy.sh" <<'BUSY'
#!/bin/bash
# ARG WHAT OUT PROBE: 10 s of CPU and presented frames on the main screen
# (with the magazine's argument ARG), or in the outro after a click on Quit.
# PROBE 0: the probe off, so the CPU figures do not hold its per-frame hash,
# and no frames are counted.
set -u
arg=$1 what=$2 out=$3 probe=$4
source "$SUPPORT/window.sh"
frames() { if [ "$probe" = 1 ]; then grep -c '^present' "$out.probe"; else echo 0; fi; }
probefile=; [ "$probe" = 1 ] && probefile=$out.probe
start_magazine "$BUILD" "$BUILD/issue" "$probefile" "$out.log" "$arg" || exit 1
sleep 0.5
xdotool key space; sleep 0.3; xdotool key space; sleep 1.5
if [ "$what" = outro ]; then  # Quit, the menu's last row
  xdotool mousemove $(at 20 153) click 1
  sleep 1.5
fi
a=$(cpu_ticks $pid); f1=$(frames)
sleep 10
b=$(cpu_ticks $pid); f2=$(frames)
echo "$a $b $(getconf CLK_TCK) $((f2 - f1))" > "$out.cpu"
if [ "$what" = outro ]; then
  # The same 10 s with the pointer jiggling 1 screen pixel back and forth,
  # 200 events a second (one xdotool, so its start costs nothing).
  jig=()
  for _ in $(seq 1 1000); do jig+=(mousemove_relative 1 0 sleep 0.005 mousemove_relative -- -1 0 sleep 0.005); done
  t1=$(date +%s%N); a=$(cpu_ticks $pid); f1=$(frames)
  xdotool "${jig[@]}"
  t2=$(date +%s%N); b=$(cpu_ticks $pid); f2=$(frames)
  echo "$a $b $(getconf CLK_TCK) $((f2 - f1)) $(( (t2 - t1) / 1000000 ))" > "$out.moving.cpu"
fi
kill -TERM $pid
wait $pid
BUSY
BUILD="$build" SUPPORT="$here/../tests/support" on_private_display bash -c \
  "bash '$work/busy.sh' + main '$work/plus' 1 && bash '$work/busy.sh' '' outro '$work/outro' 0 &&
   bash '$work/busy.sh' '' outro '$work/outro-frames' 1" > "$work/busy.log" 2>&1 ||
  { echo "busy runs failed:"; cat "$work/busy.log"; }
BUILD="$build" SUPPORT="$here/../tests/support" on_private_display bash -c \
  "bash '$work/inside.sh' '$build/issue' '$work/probe-on' '$work/on' 1 && \
   bash '$work/inside.sh' '$work/mute' '$work/probe-off' '$work/off' 0" > "$work/xvfb.log" 2>&1 ||
  { echo "window runs failed:"; cat "$work/xvfb.log"; }
# Start-up, eleven times: bench/first_picture starts the program and sleeps
# until its probe logs the first intro picture. Half a second between runs:
# straight after one ends, the next start takes about 10 ms longer (the
# last one's ending still under way, it seems).
cat > "$work/first.sh" <<'FIRST'
#!/bin/bash
cd "$BUILD/issue" || exit 1
for _ in $(seq 1 11); do
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$BUILD/first_picture" "$WORK/first.probe" "$BUILD/kvx-mag" \
    2> /dev/null | grep '^[0-9]'
  sleep 0.5
done
FIRST
BUILD="$build" WORK="$work" on_private_display bash "$work/first.sh" > "$work/first.txt" 2>&1
python3 - "$work" <<'PY'
import sys
w = sys.argv[1]
def lines(f):
    try: return open(f).read().split("\n")
    except OSError: return []
def cpu(tag):
    try:
        a, b, tck = map(int, open(f"{w}/{tag}.cpu").read().split())
        return (b - a) / tck / 10 * 100
    except (OSError, ValueError): return float("nan")
try:
    t0 = int(open(f"{w}/on.t0").read().split()[1])
    probe = [l.split() for l in lines(f"{w}/probe-on") if l]
    settled = open(f"{w}/on.settled").read().split()
    main = next((p for p in probe if p[0] == "present" and p[2] == "640" and p[4] == settled[4]), None)
    keys = [p for p in probe if p[0] == "input"]
    print(f"start-up to the main screen, keys given as soon as the window is there (found by polling "
          f"xdotool every 5 ms): "
          f"{(int(main[1]) - t0) / 1e6:.0f} ms (keys arrived at {(int(keys[0][1]) - t0) / 1e6:.0f} ms)")
except (OSError, ValueError, StopIteration, TypeError, IndexError) as e:
    print(f"start-up: not measured ({e})")
def mmm(v):
    v = sorted(v)
    return f"{v[0]:.1f} / {v[len(v) // 2]:.1f} / {v[-1]:.1f}"
try:
    runs = [tuple(map(float, l.split())) for l in open(f"{w}/first.txt") if l.strip()]
    print(f"start-up to the first intro picture (min / median / max of {len(runs)}): {mmm([r[0] for r in runs])} ms, "
          f"the program's CPU to it {mmm([r[1] for r in runs])} ms, its first frame at {mmm([r[2] for r in runs])} ms"
          f"   target < 30 ms median")
except (OSError, ValueError, IndexError) as e:
    print(f"start-up to the first intro picture: not measured ({e})")
print(f"idle CPU on the main screen, music on:  {cpu('on'):.2f}% of one core   target < 0.5%")
print(f"idle CPU on the main screen, music off: {cpu('off'):.2f}% of one core   target < 0.5%")
try:
    m1 = int(open(f"{w}/on.mark").read()); m2 = int(open(f"{w}/on.mark2").read())
    raw = lines(f"{w}/probe-on")
    for what, part in (("pointer moves", raw[m1:m2]), ("arrow keys scrolling the article", raw[m2:])):
        lat = sorted(int(l.split()[1]) / 1000 for l in part if l.startswith("latency"))
        if not lat: continue
        q = lambda f: lat[min(len(lat) - 1, int(f * len(lat)))]
        within = sum(1 for x in lat if x <= 1000 / 70) / len(lat) * 100
        print(f"input latency, {what} ({len(lat)}): min {lat[0]:.1f} ms, median {q(0.5):.1f}, "
              f"90% {q(0.9):.1f}, max {lat[-1]:.1f}; {within:.0f}% within 1/70 s   target: 100% by the next frame")
except (OSError, ValueError):
    print("latency: not measured")
for tag, frames_tag, what, target in (("plus", "plus", "'+' run on the main screen", 0.5),
                                      ("outro", "outro-frames", "outro's starfield", 5)):
    try:
        a, b, tck, _ = map(int, open(f"{w}/{tag}.cpu").read().split())
        frames = int(open(f"{w}/{frames_tag}.cpu").read().split()[3])
        print(f"CPU of the {what}: {(b - a) / tck / 10 * 100:.2f}% of one core, {frames / 10:.0f} frames a second   "
              f"target < {target}%")
    except (OSError, ValueError, IndexError):
        print(f"CPU of the {what}: not measured")
try:
    a, b, tck, _ = map(int, open(f"{w}/outro.cpu").read().split())
    still_cpu, still_fps = (b - a) / tck / 10 * 100, int(open(f"{w}/outro-frames.cpu").read().split()[3]) / 10
    a, b, tck, _, ms = map(int, open(f"{w}/outro.moving.cpu").read().split())
    frames, ms_f = map(int, open(f"{w}/outro-frames.moving.cpu").read().split()[3:5])
    cpu_m, fps_m = (b - a) / tck / (ms / 1000) * 100, frames / (ms_f / 1000)
    print(f"outro's starfield with the pointer moving (200 events a second, {ms / 1000:.1f} s): {fps_m:.0f} frames a "
          f"second, {cpu_m:.2f}% of one core; still: {still_fps:.0f}, {still_cpu:.2f}%   target: both about 70, "
          f"CPU moving <= 2x still ({cpu_m / still_cpu if still_cpu else float('nan'):.2f}x)")
except (OSError, ValueError, ZeroDivisionError):
    print("outro's starfield with the pointer moving: not measured")
for tag, what in (("on", "music on"), ("off", "music off")):
    try:
        gone, end = map(int, open(f"{w}/{tag}.close").read().split())
        print(f"closing the window ({what}): gone after {gone} ms, the program ended after {end} ms   target < 300 ms")
    except (OSError, ValueError): print(f"closing the window ({what}): not measured")
for tag, what in (("on", "music on"), ("off", "music off")):
    try: print(f"peak RSS of kvx-mag in the window ({what}): {int(open(f'{w}/{tag}.hwm').read()) / 1024:.1f} MB   target < 40 MB")
    except (OSError, ValueError): pass
PY
echo
bash "$here/window-sizes.sh" "$build" 3
echo
bash "$here/idle-audio.sh" "$build" 3 20
