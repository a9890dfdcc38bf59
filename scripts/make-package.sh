#!/usr/bin/env bash
# Makes the Debian packages kvx-mag_VERSION_ARCH.deb (the reader, its
# sample issue, manual pages, desktop entry, icon and metainfo) and
# kvx-mag-tools_VERSION_ARCH.deb (the issue tools and the web edition's
# module that `kvx-issue web` makes pages of): builds the module with
# emscripten in BUILD_DIR/web (only its program and page files), configures
# a reader-only tree that installs under /usr and ships that module, built
# with the flags Debian builds with (dpkg-buildflags with every hardening
# feature: PIE, bind-now, fortify, stack protector, relro), builds it and
# packs each install component with packaging/make-deb.sh. Prints the two
# packages' paths.
#
#   scripts/make-package.sh [BUILD_DIR]    default build-package
#
# SOURCE_DATE_EPOCH is the commit's time unless set, and the source and build
# folders are mapped away in the programs, so the same commit gives the same
# bytes in any folder (scripts/test-reproducible.sh). Needs what
# `scripts/setup.sh package` installs; libopenmpt for WebAssembly is built
# once into the cache (scripts/setup-web.sh --module).
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build-package}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct 2>/dev/null ||
    dpkg-parsechangelog -l "$src/packaging/changelog" -STimestamp)
fi
export SOURCE_DATE_EPOCH

flags() { (cd "$src" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }
# dpkg-buildflags maps the source folder (its -ffile-prefix-map=SRC=.); the
# build folder is mapped too, in case it lies outside the source.
map="-ffile-prefix-map=$dir=build"
cflags="$(flags CPPFLAGS) $(flags CFLAGS) $map"
cxxflags="$(flags CPPFLAGS) $(flags CXXFLAGS) $map"
ldflags=$(flags LDFLAGS)
jobs=${KVX_JOBS:-$(nproc)}

# The web module: architecture-independent files, the same bytes from any
# folder (both folders mapped away, as above).
deps=$(bash "$src/scripts/setup-web.sh" --module | tail -n1)
web=$dir/web
webmap="-ffile-prefix-map=$src=. -ffile-prefix-map=$web=build"
# emcmake names its command on stderr: kept in a log, shown on failure.
mkdir -p "$web"
NODE_PATH=/usr/share/nodejs emcmake cmake -S "$src" -B "$web" -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DKVX_WEB_DEPS="$deps" -DCMAKE_C_FLAGS="$webmap" -DCMAKE_CXX_FLAGS="$webmap" >"$web/configure.log" 2>&1 ||
  { cat "$web/configure.log" >&2; exit 1; }
NODE_PATH=/usr/share/nodejs cmake --build "$web" -j"$jobs" --target kvx-mag web-page >/dev/null

cmake -S "$src" -B "$dir" -DKVX_READER_ONLY=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DKVX_WEB_MODULE_DIR="$web/module" >/dev/null
cmake --build "$dir" -j"$jobs" >/dev/null
rm -f "$dir"/kvx-mag_*.deb "$dir"/kvx-mag-tools_*.deb
for component in reader tools; do
  bash "$src/packaging/make-deb.sh" "$dir" "$component" "$dir"
done
