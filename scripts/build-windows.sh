#!/bin/bash
# Builds the Windows edition (docs/windows.md) into build-win/ with
# mingw-w64 and packs build-win/kvx-mag-VERSION-win64.zip: kvx-mag.exe (a
# windowed program), kvx-replay.exe, kvx-zar.exe, kvx-issue.exe, the sample
# issue in issue\, README.txt and the licences of the libraries linked in.
# The libraries are linked statically but libopenmpt and the compiler's C++
# runtime (with libgcc and winpthread), whose DLLs beside the programs serve
# them all. The test programs are built too (scripts/test-windows.sh runs
# them under Wine).
#
#   scripts/build-windows.sh     sets up what it needs (scripts/setup-windows.sh)
#
# The sample issue is made by the Windows tools themselves, under Wine: the
# prefix is $WINEPREFIX when set, else a new one for this run.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
jobs=${KVX_JOBS:-$(nproc)}
host=x86_64-w64-mingw32

deps=$(bash scripts/setup-windows.sh | tail -n1)
export WINEDEBUG=${WINEDEBUG:--all}
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX=$(mktemp -d /tmp/kvx-wine-XXXXXX)
  export WINEPREFIX
  trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
fi

# Libraries found in another set of dependencies, and the toolchain file's
# flags, stay cached: start afresh when either changed.
stamp="$deps $(sha256sum <cmake/mingw-w64.cmake | cut -c1-16)"
if [ "$(cat build-win/.kvx-win-deps 2>/dev/null)" != "$stamp" ]; then
  rm -f build-win/CMakeCache.txt
  mkdir -p build-win && echo "$stamp" >build-win/.kvx-win-deps
fi
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" -DKVX_WIN_DEPS="$deps" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DKVX_READER_ONLY=OFF -DKVX_WERROR=ON >/dev/null
cmake --build build-win -j"$jobs"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-win/CMakeCache.txt)
name=kvx-mag-$version-win64
stage=build-win/$name
rm -rf "$stage" "build-win/$name.zip"
mkdir -p "$stage/issue" "$stage/licences"
for exe in kvx-mag kvx-replay kvx-zar kvx-issue; do
  $host-strip -o "$stage/$exe.exe" "build-win/$exe.exe"
done
cp build-win/*.dll "$stage/"  # libopenmpt and the C++ runtime, stripped, as the build placed them
cp build-win/issue/kvx-mag.zar build-win/issue/kvx-mag.dat build-win/issue/funkychs.mod \
  build-win/issue/quorbeas.mod build-win/issue/CT-VOICE.DRV "$stage/issue/"
# Text files as Windows' editors show them: CR LF.
sed 's/$/\r/' packaging/windows/README.txt >"$stage/README.txt"
for lib in sdl2 openmpt png brotli; do
  for f in "$deps/share/licenses/$lib"/*; do
    sed 's/$/\r/' "$f" >"$stage/licences/$lib-$(basename "$f" .txt).txt"
  done
done
sed 's/$/\r/' /usr/share/doc/libz-mingw-w64-dev/copyright >"$stage/licences/zlib-copyright.txt"
sed 's/$/\r/' /usr/share/doc/mingw-w64-common/copyright >"$stage/licences/mingw-w64-copyright.txt"
sed 's/$/\r/' /usr/share/doc/gcc-mingw-w64-base/copyright >"$stage/licences/gcc-runtime-copyright.txt"
(cd build-win && zip -q -9 -r "$name.zip" "$name")
# Deflated once more, harder (7-Zip's deflate, about 10 s): 4 % smaller, the
# same zip to unpack.
advzip -q -z -3 "build-win/$name.zip"
echo "build-windows: build-win/$name.zip ($(stat -c %s "build-win/$name.zip") bytes)"
