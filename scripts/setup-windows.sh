#!/bin/bash
# Sets up what the Windows edition needs, once: Debian's mingw-w64 and Wine
# (apt), and SDL2, libopenmpt, libpng, libxmp, Brotli and GoogleTest built as static
# Windows libraries from Debian's own source packages.
#
#   scripts/setup-windows.sh          installs and builds what is missing
#
# The libraries land in CACHE/win-deps/KEY/ (kvx_cache_root of
# scripts/common.sh: $KVX_CACHE, else $XDG_CACHE_HOME/kvx-mag, else
# ~/.cache/kvx-mag), KEY made of the compiler's and the
# sources' versions and the build flags, so a change of any of them builds
# anew and an unchanged set-up reuses the last build. Prints that folder (the
# prefix with include/ and lib/) on its last line; cmake takes it as
# -DKVX_WIN_DEPS=DIR with -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=common.sh
. "$src/scripts/common.sh"
cache=$(kvx_cache_root)/win-deps
host=x86_64-w64-mingw32
jobs=${KVX_JOBS:-$(nproc)}
flags="-O2"
openmpt_configure=(--without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile
  --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile --without-flac
  --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc)
# Bumped when the recipe below changes in a way the versions do not show.
recipe=5

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
say() { echo "setup-windows: $*" >&2; }

# 1. Packages: the cross compilers, zlib for them, Wine to run the programs,
#    GoogleTest's sources (libgtest-dev ships them in /usr/src/googletest),
#    and the zip's tools (advancecomp deflates it harder).
missing=()
for p in mingw-w64 libz-mingw-w64-dev wine wine64 libgtest-dev dpkg-dev cmake make pkg-config zip unzip advancecomp; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  "${sudo[@]}" apt-get update -q -o DPkg::Lock::Timeout=1200 >/dev/null
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q -o DPkg::Lock::Timeout=1200 \
    --no-install-recommends "${missing[@]}"
fi

# 2. The libraries, from the Debian sources of the versions the native build uses.
source_version() { apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | head -n1; }
# fetch_source PKG VERSION DIR: the unpacked source of PKG=VERSION in DIR/src.
fetch_source() {
  local pkg=$1 version=$2 dir=$3
  rm -rf "$dir" && mkdir -p "$dir"
  # The version apt lists first, else the one it would fetch (a listed
  # update may come from an entry without sources).
  (cd "$dir" && { apt-get source --download-only -q "$pkg=$version" >/dev/null 2>&1 ||
    apt-get source --download-only -q "$pkg" >/dev/null; })
  (cd "$dir" && { dpkg-source -x ./*.dsc src >/dev/null 2>&1 || dpkg-source -x --skip-patches ./*.dsc src >/dev/null; })
}
kvx_ensure_deb_src libsdl2
gcc_version=$($host-g++-posix -dumpfullversion)
# One line each: a package installed for two architectures answers twice.
version_of() { dpkg-query -W -f='${Version}\n' "$1" 2>/dev/null | head -n1; }
mingw_version=$(version_of mingw-w64-x86-64-dev)
zlib_version=$(version_of libz-mingw-w64-dev)
gtest_version=$(version_of libgtest-dev)
sdl_version=$(source_version libsdl2)
openmpt_version=$(source_version libopenmpt)
png_version=$(source_version libpng1.6)
xmp_version=$(source_version libxmp)
brotli_version=$(source_version brotli)
key=$(printf '%s\n' "$recipe" "$gcc_version" "$mingw_version" "$zlib_version" "$gtest_version" \
  "$sdl_version" "$openmpt_version" "$png_version" "$xmp_version" "$brotli_version" "$flags" "${openmpt_configure[*]}" |
  sha256sum | cut -c1-12)
prefix=$cache/$key
if [ ! -f "$prefix/.complete" ]; then
  say "building SDL2 $sdl_version, libopenmpt $openmpt_version, libpng $png_version, libxmp $xmp_version, Brotli $brotli_version and GoogleTest $gtest_version for Windows into $prefix"
  rm -rf "$prefix"
  work=$cache/src-$key
  mkdir -p "$work"
  export CC=$host-gcc-posix CXX=$host-g++-posix CFLAGS="$flags" CXXFLAGS="$flags"
  autotools() {  # NAME PACKAGE VERSION CONFIGURE-ARGS...
    local name=$1 pkg=$2 version=$3
    shift 3
    say "$name"
    fetch_source "$pkg" "$version" "$work/$name"
    (
      cd "$work/$name/src"
      ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static "$@" >../configure.log 2>&1
      make -j"$jobs" >../make.log 2>&1
      make install >../install.log 2>&1
      # The licence texts, which go into the zip with the programs.
      mkdir -p "$prefix/share/licenses/$name"
      for f in COPYING* LICENSE* LICENCE* LICENSE.txt; do
        [ -f "$f" ] && cp "$f" "$prefix/share/licenses/$name/"
      done
      true
    ) || {
      echo "setup-windows: building $name failed; the logs are in $work/$name" >&2
      exit 1
    }
  }
  autotools sdl2 libsdl2 "$sdl_version"
  autotools openmpt libopenmpt "$openmpt_version" "${openmpt_configure[@]}"
  # libopenmpt also as a DLL that the programs share (the zip carries one copy
  # instead of three): its C interface exported, on the compiler's C++
  # runtime DLLs as the programs are. lib/libopenmpt.a becomes the DLL's
  # import library, so -lopenmpt links the DLL; the static archive stays as
  # libopenmpt-static.a.
  say "libopenmpt as a DLL"
  (
    cd "$work"
    { echo "LIBRARY libopenmpt-0.dll"; echo "EXPORTS"
      $host-nm -g --defined-only "$prefix/lib/libopenmpt.a" | awk '$2 == "T" && $3 ~ /^openmpt_/ {print $3}' | sort -u
    } >libopenmpt.def
    mkdir -p "$prefix/bin"
    mv "$prefix/lib/libopenmpt.a" "$prefix/lib/libopenmpt-static.a"
    $host-g++-posix -shared -s -o "$prefix/bin/libopenmpt-0.dll" libopenmpt.def -Wl,--whole-archive \
      "$prefix/lib/libopenmpt-static.a" -Wl,--no-whole-archive -Wl,--gc-sections \
      -Wl,--out-implib,"$prefix/lib/libopenmpt.a" -lole32 -lrpcrt4
  ) >"$work/openmpt-dll.log" 2>&1 || {
    echo "setup-windows: making libopenmpt's DLL failed; the log is $work/openmpt-dll.log" >&2
    exit 1
  }
  autotools png libpng1.6 "$png_version" CPPFLAGS=-I/usr/$host/include LDFLAGS=-L/usr/$host/lib
  autotools xmp libxmp "$xmp_version"
  # Brotli's encoder (the web page tool compresses with it), static only:
  # its static archives take the names -lbrotlienc and -lbrotlicommon find.
  say "brotli"
  fetch_source brotli "$brotli_version" "$work/brotli"
  (
    cmake -S "$work/brotli/src" -B "$work/brotli/build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" \
      -DKVX_WIN_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBROTLI_DISABLE_TESTS=ON \
      -DCMAKE_C_FLAGS="$flags"
    cmake --build "$work/brotli/build" -j"$jobs"
    cmake --install "$work/brotli/build"
    for l in brotlienc brotlidec brotlicommon; do
      mv "$prefix/lib/lib$l-static.a" "$prefix/lib/lib$l.a"
      rm -f "$prefix/lib/lib$l.dll.a" "$prefix/bin/lib$l.dll"
    done
    mkdir -p "$prefix/share/licenses/brotli"
    cp "$work/brotli/src/LICENSE" "$prefix/share/licenses/brotli/"
  ) >"$work/brotli.log" 2>&1 || {
    echo "setup-windows: building Brotli failed; the log is $work/brotli.log" >&2
    exit 1
  }
  say "googletest"
  cmake -S /usr/src/googletest -B "$work/gtest" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" \
    -DKVX_WIN_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_GMOCK=OFF -DBUILD_SHARED_LIBS=OFF >"$work/gtest.log" 2>&1 &&
    cmake --build "$work/gtest" -j"$jobs" >>"$work/gtest.log" 2>&1 &&
    cmake --install "$work/gtest" >>"$work/gtest.log" 2>&1 || {
    echo "setup-windows: building GoogleTest failed; the log is $work/gtest.log" >&2
    exit 1
  }
  touch "$prefix/.complete"
  rm -rf "$work"
fi

echo "$prefix"
