#!/usr/bin/env bash
# Makes the Debian packages kvx-mag_VERSION_ARCH.deb (the reader, its
# sample issue, manual pages, desktop entry, icon and metainfo) and
# kvx-mag-tools_VERSION_ARCH.deb (the issue tools): configures a reader-only
# tree that installs under /usr, built with the flags Debian builds with
# (dpkg-buildflags with every hardening feature: PIE, bind-now, fortify,
# stack protector, relro), builds it and packs each install component with
# packaging/make-deb.sh. Prints the two packages' paths.
#
#   scripts/make-package.sh [BUILD_DIR]    default build-package
#
# SOURCE_DATE_EPOCH is the commit's time unless set, and the source and build
# folders are mapped away in the programs, so the same commit gives the same
# bytes in any folder (scripts/test-reproducible.sh). Needs what
# `scripts/setup.sh package` installs.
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

cmake -S "$src" -B "$dir" -DKVX_READER_ONLY=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$dir" -j"${KVX_JOBS:-$(nproc)}" >/dev/null
rm -f "$dir"/kvx-mag_*.deb "$dir"/kvx-mag-tools_*.deb
for component in reader tools; do
  bash "$src/packaging/make-deb.sh" "$dir" "$component" "$dir"
done
