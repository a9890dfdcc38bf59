#!/usr/bin/env bash
# Makes the Debian package kvx-mag_VERSION_ARCH.deb: configures a reader-only
# tree that installs under /usr (-O2 -g as Debian builds; CPack strips the
# programs), builds it, runs CPack in it and prints the package's path.
#
#   scripts/make-package.sh [BUILD_DIR]    default build-package
#
# Needs what `scripts/setup.sh package` installs.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build-package}

cmake -S "$src" -B "$dir" -DKVX_READER_ONLY=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$dir" -j"$(nproc)"
rm -f "$dir"/kvx-mag_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=("$(cd "$dir" && pwd)"/kvx-mag_*.deb)
echo "${deb[0]}"
