#!/usr/bin/env bash
# The Debian package as a reader gets it: makes it (scripts/make-package.sh,
# a reader-only tree), installs it with apt-get, runs the installed replay
# host from /tmp on the installed issue, checks that its screen shots and
# sound equal those of the build's replay host on the build's issue and that
# the installed issue was left as installed, and removes the package again.
#
#   scripts/test-package.sh [BUILD_DIR]    the tested build tree, default build
#
# Installing needs root: as any other user it only says so and ends.
set -euo pipefail

if [[ $(id -u) -ne 0 ]]; then
  echo "test-package: skipped (installing a package needs root)"
  exit 0
fi

src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
fail() { echo "test-package: $*" >&2; exit 1; }

deb=$(bash "$src/scripts/make-package.sh" "$src/build-package" | tail -n 1)
pkgtree=$(dirname "$deb")
# The reader-only tree built no test program and looked for no library but
# SDL2, libopenmpt, X11 (pkg-config) and libpng.
extra=$(cd "$pkgtree" && ls -d test_* bench_* fuzz-* 2>/dev/null || true)
[[ -z $extra ]] || fail "the reader-only tree built $extra"
looked=$(grep -oE '^(__pkg_config_checked_[A-Z0-9_]+|[A-Za-z0-9]+_DIR):' "$pkgtree/CMakeCache.txt" | sort | tr '\n' ' ')
[[ $looked == "__pkg_config_checked_OPENMPT: __pkg_config_checked_SDL2: __pkg_config_checked_X11: " ]] ||
  fail "the reader-only tree looked for $looked"

if dpkg-query -W -f='${Status}' kvx-mag 2>/dev/null | grep -q "install ok installed"; then
  echo "test-package: kvx-mag is installed already; it is replaced, then removed"
fi
work=$(mktemp -d /tmp/kvx-package.XXXXXX)
remove() { DEBIAN_FRONTEND=noninteractive apt-get remove -y -q kvx-mag; }
trap 'remove >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
(cd "$pkgtree" && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./$(basename "$deb")")

issue=/usr/share/kvx-mag/issue1
[[ $(command -v kvx-mag) == /usr/bin/kvx-mag ]] || fail "kvx-mag is not /usr/bin/kvx-mag"
[[ $(command -v kvx-replay) == /usr/bin/kvx-replay ]] || fail "kvx-replay is not /usr/bin/kvx-replay"
! ldd /usr/bin/kvx-mag | grep 'not found' || fail "kvx-mag misses a library"

# The screenshot script of docs/using-the-magazine.md, recording the sound
# as well, once for each pair of host and issue, its outputs into the
# folder given.
script() {
  echo "record $1/sound.wav"
  sed "s#\.\./img/#$1/#" "$src/tests/data/magazine/screenshots.kvr"
}
mkdir -p "$work/installed" "$work/built"
script "$work/installed" > "$work/installed.kvr"
script "$work/built" > "$work/built.kvr"
# From a folder without an issue: the installed one is found.
(cd "$work" && kvx-replay "$work/installed.kvr")
(cd "$build/issue" && "$build/kvx-replay" "$work/built.kvr")
count=0
for f in "$work"/built/*; do
  cmp "$f" "$work/installed/$(basename "$f")" || fail "$(basename "$f") differs"
  count=$((count + 1))
done
[[ $count -eq 6 ]] || fail "$count files compared, 6 expected"
# Nothing was written into or beside the installed issue.
[[ -z $(dpkg --verify kvx-mag) ]] || fail "the installed files changed: $(dpkg --verify kvx-mag)"
added=$(comm -13 <(dpkg -L kvx-mag | sort) <(find "$issue" -mindepth 1 | sort))
[[ -z $added ]] || fail "the run left $added in the installed issue"

remove
trap 'rm -rf "$work"' EXIT
[[ ! -e /usr/bin/kvx-mag && ! -e /usr/share/kvx-mag ]] || fail "the package left files behind"
echo "test-package: installed, $count outputs equal the build's, removed"
