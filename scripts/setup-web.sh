#!/bin/bash
# Sets up what the web edition needs, once: Debian's emscripten, Chromium,
# Firefox ESR and PulseAudio (apt), libopenmpt built for WebAssembly from
# Debian's own source package, and puppeteer-core for the browser tests (npm,
# no browser download).
#
#   scripts/setup-web.sh          installs and builds what is missing
#   scripts/setup-web.sh --print  prints the folder of the built libraries
#   scripts/setup-web.sh --module only what building the module needs:
#                                 emscripten and libopenmpt, no browser,
#                                 sound server or puppeteer-core (the
#                                 makers' package, scripts/make-package.sh)
#
# The libraries land in CACHE/web-deps/KEY/: CACHE the machine's cache root
# (kvx_cache_root of scripts/common.sh: $KVX_CACHE, else
# $XDG_CACHE_HOME/kvx-mag, else ~/.cache/kvx-mag), KEY made of the emscripten
# and source versions and the build flags, so a change of any of them builds
# anew and an unchanged set-up reuses the last build. When apt knows no
# source packages, a deb-src entry for the system's release is added first.
# Prints that folder (the prefix with include/ and lib/) on its last line;
# cmake takes it as -DKVX_WEB_DEPS=DIR.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=common.sh
. "$src/scripts/common.sh"

export NODE_PATH=/usr/share/nodejs  # emscripten's tools find their modules only there
cache=$(kvx_cache_root)/web-deps
openmpt_flags="-Oz -flto"
openmpt_configure=(--host=wasm32 --disable-shared --without-zlib --without-mpg123 --without-ogg
  --without-vorbis --without-vorbisfile --without-portaudio --without-portaudiocpp --without-pulseaudio
  --without-sndfile --without-flac --disable-openmpt123 --disable-examples --disable-tests
  --disable-doxygen-doc)

apt_install() {
  kvx_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=600 \
    --no-install-recommends "$@"
}
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

say() { [ "${1:-}" = --print ] || echo "setup-web: $*" >&2; }
module_only=false
[ "${1:-}" = --module ] && module_only=true

# 1. Packages.
missing=()
needed=(emscripten python3)
$module_only || needed+=(chromium firefox-esr pulseaudio pulseaudio-utils gzip)
for p in "${needed[@]}"; do installed "$p" || missing+=("$p"); done
# A Node.js of the machine's own is used when there.
$module_only || command -v npm >/dev/null || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  kvx_as_root apt-get update -q -o DPkg::Lock::Timeout=600 >/dev/null
  apt_install "${missing[@]}"
fi

# 2. libopenmpt for WebAssembly, from the Debian source of the version the
#    native build uses.
emcc_version=$(dpkg-query -W -f='${Version}' emscripten)
source_version() { apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | head -n1; }
# When apt knows no source packages, a deb-src entry for the system's own
# release is added (said on stderr).
kvx_ensure_deb_src libopenmpt
openmpt_version=$(source_version libopenmpt)
key=$(printf '%s\n' "$emcc_version" "$openmpt_version" "$openmpt_flags" "${openmpt_configure[*]}" |
  sha256sum | cut -c1-12)
prefix=$cache/$key
if [ ! -f "$prefix/lib/libopenmpt.a" ]; then
  say "building libopenmpt $openmpt_version for WebAssembly into $prefix"
  work=$cache/src-$key
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && apt-get source --download-only -q libopenmpt="$openmpt_version" >/dev/null)
  (cd "$work" && dpkg-source -x --skip-patches ./*.dsc openmpt >/dev/null 2>&1 ||
    dpkg-source -x ./*.dsc openmpt >/dev/null)
  (
    cd "$work/openmpt"
    emconfigure ./configure "${openmpt_configure[@]}" --prefix="$prefix" \
      CXXFLAGS="$openmpt_flags" CFLAGS="$openmpt_flags" LDFLAGS="$openmpt_flags" >"$work/configure.log" 2>&1
    emmake make -j"$(nproc)" >"$work/make.log" 2>&1
    emmake make install >"$work/install.log" 2>&1
  ) || {
    echo "setup-web: building libopenmpt failed; the logs are in $work" >&2
    exit 1
  }
  rm -rf "$work"
fi

# 3. puppeteer-core for the browser tests (its lock file pins the version).
if ! $module_only && [ ! -d "$src/tests/web/node_modules/puppeteer-core" ]; then
  say "installing puppeteer-core"
  (cd "$src/tests/web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
fi

echo "$prefix"
