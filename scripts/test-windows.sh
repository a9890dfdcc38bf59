#!/bin/bash
# Builds the Windows edition (scripts/build-windows.sh) and tests it under
# Wine, in one Wine prefix made for this run (docs/windows.md):
#  1. every test of ctest that the Windows build has (tests/CMakeLists.txt
#     names the Linux-only programs), in parallel;
#  2. kvx-replay.exe on the end-to-end scripts: its screen shots and its
#     recorded sound byte for byte equal to the native kvx-replay's;
#  3. the issue in a folder with a non-ASCII name (Jörg), named with --issue
#     and as the current folder;
#  4. the zip unpacked by itself: every program in it starts (no DLL is
#     missing), kvx-mag.exe carries its icon and version, and kvx-replay.exe
#     shows the main screen of the zip's issue;
#  5. kvx-mag.exe in a window on an Xvfb of its own: the first intro picture
#     and, after a click on a menu row, the article are the frames the replay
#     host renders for the same input (KVX_PROBE hashes every frame shown).
# The native build in build/ (made when missing) is the reference.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
jobs=${KVX_JOBS:-$(nproc)}
native=${KVX_NATIVE_BUILD:-$src/build}

export WINEDEBUG=-all
WINEPREFIX=$(mktemp -d /tmp/kvx-wine-XXXXXX)
work=$(mktemp -d /tmp/kvx-win-test-XXXXXX)
export WINEPREFIX
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX" "$work"' EXIT
# One Wine server for the whole run: the tests start and end many programs at
# once, and a server that ends with the last of them can refuse the next.
wineserver -p
wineboot -i >/dev/null 2>&1 || true  # the prefix, once (about 10 s)

bash scripts/build-windows.sh
if [ ! -x "$native/kvx-replay" ]; then
  cmake -S . -B "$native" -DKVX_READER_ONLY=ON >/dev/null
fi
cmake --build "$native" -j"$jobs" --target issue kvx-replay >/dev/null
win=$src/build-win
issue_files=(kvx-mag.zar kvx-mag.dat funkychs.mod quorbeas.mod CT-VOICE.DRV)
copy_issue() {  # FROM TO: the sample issue's files
  mkdir -p "$2"
  for f in "${issue_files[@]}"; do cp "$1/$f" "$2/"; done
}
failures=0
fail() {
  echo "test-windows: FAILED: $*" >&2
  failures=$((failures + 1))
}

# 1. The test programs.
echo "test-windows: ctest under Wine"
ctest --test-dir "$win" -j"$jobs" --timeout 600 --output-on-failure || fail "ctest under Wine"

# 2. The end-to-end scripts, natively and under Wine, each in a copy of the
#    issue built by its own tools (the issues must be equal too).
echo "test-windows: kvx-replay.exe against kvx-replay"
cmp "$native/issue/kvx-mag.zar" "$win/issue/kvx-mag.zar" || fail "the Windows tools made another kvx-mag.zar"
cmp "$native/issue/kvx-mag.dat" "$win/issue/kvx-mag.dat" || fail "the Windows tools made another kvx-mag.dat"
cat >"$work/sound.kvr" <<'KVR'
record ../img/sound.wav
wait 2000
key Space
wait 1500
key Space
wait 1500
stop-record
quit
KVR
run_scripts() {  # BUILD_ISSUE OUT RUNNER...
  local issue=$1 out=$2
  shift 2
  rm -rf "$out" && mkdir -p "$out/img"
  copy_issue "$issue" "$out/issue"
  (
    cd "$out/issue"
    "$@" "$src/tests/data/magazine/screenshots.kvr"
    "$@" "$src/tests/data/magazine/speaker.kvr" p
    "$@" "$work/sound.kvr"
  ) >"$out/log" 2>&1
}
run_scripts "$native/issue" "$work/native" "$native/kvx-replay" || fail "native kvx-replay: $(cat "$work/native/log")"
run_scripts "$native/issue" "$work/wine" wine "$win/kvx-replay.exe" || fail "kvx-replay.exe: $(cat "$work/wine/log")"
for f in "$work/native/img"/*; do
  cmp "$f" "$work/wine/img/$(basename "$f")" || fail "kvx-replay.exe made another $(basename "$f")"
done
echo "test-windows: $(ls "$work/native/img" | wc -l) files compared"

# 3. An issue in a folder named in another language.
echo "test-windows: an issue in Jörg's folder"
jorg="$work/Jörg/Magazine"
copy_issue "$native/issue" "$jorg"
printf 'wait 300\nkey Space\nkey Space\nwait 300\nshot main.png\nquit\n' >"$work/main.kvr"
(cd "$work" && "$native/kvx-replay" --issue "$native/issue" main.kvr && mv main.png native-main.png)
(cd "$work" && wine "$win/kvx-replay.exe" --issue "$(winepath -w "$jorg")" main.kvr) ||
  fail "kvx-replay.exe --issue on a folder named Jörg"
cmp "$work/native-main.png" "$work/main.png" || fail "the issue in Jörg's folder shows another main screen"
cp "$work/main.kvr" "$jorg/" && rm -f "$jorg/main.png"
(cd "$jorg" && wine "$win/kvx-replay.exe" main.kvr) || fail "kvx-replay.exe in a folder named Jörg"
cmp "$work/native-main.png" "$jorg/main.png" || fail "the issue found in Jörg's folder shows another main screen"

# 4. The zip alone: what its programs load is in it, and its issue opens.
echo "test-windows: the zip unpacked"
mkdir -p "$work/zip"
unzip -q "$win"/kvx-mag-*-win64.zip -d "$work/zip"
unpacked=$(echo "$work"/zip/kvx-mag-*-win64)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win/CMakeCache.txt")
for exe in kvx-mag kvx-replay kvx-zar kvx-issue; do
  said=$(wine "$unpacked/$exe.exe" --version 2>&1 | tr -d '\r') || true
  [ "$said" = "$exe $version" ] || fail "$exe.exe from the zip does not start: '$said'"
done
# The README for readers in CR LF lines, and the licence of each library linked in.
grep -q $'^Starting\r$' "$unpacked/README.txt" || fail "the zip has no README.txt for Windows' editors"
for lib in sdl2 openmpt png brotli zlib mingw-w64 gcc-runtime; do
  ls "$unpacked/licences/$lib-"*.txt >/dev/null 2>&1 || fail "the zip has no licence of $lib"
done
# kvx-mag.exe's resources, as Explorer reads them: the icon in its sizes
# (types 3 and 14 of the resource table) and the version (type 16), whose
# ProductVersion string is the build's version.
resources=$(x86_64-w64-mingw32-objdump -p "$unpacked/kvx-mag.exe" | sed -n '/The .rsrc Resource Directory/,$p')
for type in 0x000003 0x00000e 0x000010; do
  grep -q -E "^[0-9a-f]+   Entry: ID: $type," <<<"$resources" || fail "kvx-mag.exe has no resource of type $type"
done
python3 -c '
import re, sys
data = open(sys.argv[1], "rb").read()
key, value = "ProductVersion".encode("utf-16-le"), sys.argv[2].encode("utf-16-le")
sys.exit(0 if re.search(re.escape(key) + b"(\0\0)+" + re.escape(value) + b"\0\0", data) else 1)
' "$unpacked/kvx-mag.exe" "$version" || fail "kvx-mag.exe's version resource does not say $version"
cp "$work/main.kvr" "$unpacked/issue/"
(cd "$unpacked/issue" && wine ../kvx-replay.exe main.kvr) || fail "kvx-replay.exe on the zip's issue"
cmp "$work/native-main.png" "$unpacked/issue/main.png" || fail "the zip's issue shows another main screen"

# 5. The window host under Wine on an Xvfb.
echo "test-windows: kvx-mag.exe in a window"
frame_hash() {  # the shot's RGB hashed as the probe hashes a frame (FNV-1a)
  convert "$1" -depth 8 rgb:- | python3 -c '
import sys
d = sys.stdin.buffer.read()
h = 1469598103934665603
for i in range(0, len(d), 3):
    h = ((h ^ (d[i] << 16 | d[i + 1] << 8 | d[i + 2])) * 1099511628211) & (2**64 - 1)
print("%016x" % h)'
}
copy_issue "$native/issue" "$work/window"
printf 'wait 1000\nshot intro.png\nkey Space\nkey Space\nwait 500\nmove 20 53\npress left\nrelease left\nwait 300\nshot menu.png\nquit\n' \
  >"$work/window/window.kvr"
(cd "$work/window" && "$native/kvx-replay" window.kvr) || fail "native kvx-replay on the window's script"
want_intro=$(frame_hash "$work/window/intro.png")
want_menu=$(frame_hash "$work/window/menu.png")
cat >"$work/window/inside.sh" <<'INSIDE'
#!/bin/bash
# Inside the Xvfb: kvx-mag.exe from the issue's folder, the input of window.kvr by xdotool.
set -u
win=$1
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=NUL KVX_PROBE=probe wine "$win/kvx-mag.exe" >mag.log 2>&1 &
pid=$!
id=
for _ in $(seq 1 600); do
  id=$(xdotool search --name "KVX Magazine" 2>/dev/null | head -1)
  [ -n "$id" ] && break
  sleep 0.05
done
[ -n "$id" ] || { echo "no window named KVX Magazine"; cat mag.log; kill "$pid"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$id")"
xdotool windowfocus "$id" 2>/dev/null
at() { echo $((X + $1 * 3 + 1)) $((Y + ($2 * 36 + 18) / 10)); }
last_hash() { tr -d '\r' <probe | grep '^present' | tail -1 | awk '{print $5}'; }  # a text file of Windows' own
sleep 3
echo "intro $(last_hash)" >hashes
timeout 20 import -window "$id" intro-window.png 2>/dev/null ||
  timeout 20 sh -c "xwd -id '$id' -silent | convert xwd:- intro-window.png"
xdotool key space
sleep 0.5
xdotool key space
sleep 1.5
xdotool mousemove $(at 20 53) click 1
sleep 1
echo "menu $(last_hash)" >>hashes
kill -TERM "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit 0
INSIDE
source tests/support/window.sh
# A new Wine server, so the desktop process Wine starts for the window has
# this display (the prefix was made without one).
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
(cd "$work/window" && on_private_display bash inside.sh "$win") || fail "kvx-mag.exe under Wine on Xvfb"
got_intro=$(awk '/^intro/ {print $2}' "$work/window/hashes" 2>/dev/null || true)
got_menu=$(awk '/^menu/ {print $2}' "$work/window/hashes" 2>/dev/null || true)
[ "$got_intro" = "$want_intro" ] || fail "the window's first intro picture is not the replay's ($got_intro, $want_intro)"
# The window's picture, sampled at the centre of each picture pixel, against
# the replay shot: nearly every pixel must match (as tests/window_smoke.sh).
if [ -f "$work/window/intro-window.png" ]; then
  convert "$work/window/intro-window.png" -filter point -resize '320x200!' "$work/window/small.png"
  differing=$(convert "$work/window/intro.png" "$work/window/small.png" -compose difference -composite \
    -threshold 12% -format '%[fx:mean]' info:)
  echo "test-windows: the window's first intro picture differs from the shot in a fraction $differing"
  awk -v d="$differing" 'BEGIN { exit !(d < 0.03) }' || fail "the window shows another first intro picture than the shot"
else
  fail "no capture of the window"
fi
[ "$got_menu" = "$want_menu" ] || fail "the click on the menu row did not open its article as in the replay ($got_menu, $want_menu)"

if [ "$failures" -gt 0 ]; then
  echo "test-windows: $failures failed" >&2
  exit 1
fi
echo "test-windows: all passed"
