#!/usr/bin/env bash
# The Debian packages are reproducible: two builds of the same commit, in two
# different folders at two different times (and under another time zone,
# locale and umask), give byte-identical .deb files.
#
#   scripts/test-reproducible.sh
#
# The commit is HEAD. With a clean working tree the first build is the
# tree's own build-package/ (scripts/make-package.sh, as scripts/test-package.sh
# makes it); otherwise both builds are fresh clones of HEAD, and uncommitted
# changes are not tested. On a difference it names the members that differ
# (diffoscope, when installed, tells more).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "test-reproducible: $*" >&2; exit 1; }

commit=$(git -C "$src" rev-parse HEAD)
work=$(mktemp -d "${TMPDIR:-/tmp}/kvx-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A clone of the commit in FOLDER, its packages made there; prints their folder.
build_clone() {
  git clone -q --no-checkout "$src" "$1"
  git -C "$1" checkout -q --detach "$commit"
  bash "$1/scripts/make-package.sh" "$1/build-package" >/dev/null
  echo "$1/build-package"
}

if [[ -z $(git -C "$src" status --porcelain) ]]; then
  bash "$src/scripts/make-package.sh" "$src/build-package" >/dev/null
  first=$src/build-package
else
  echo "test-reproducible: the working tree has changes; building the commit $commit twice" >&2
  first=$(build_clone "$work/first")
fi
# The second: another folder (of another depth and length), later, with
# another time zone, locale and umask.
second=$(umask 077 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 build_clone "$work/second/some/other/place")

count=0
for deb in "$first"/kvx-mag_*.deb "$first"/kvx-mag-tools_*.deb; do
  name=$(basename "$deb")
  [[ -f $second/$name ]] || fail "the second build made no $name"
  if ! cmp -s "$deb" "$second/$name"; then
    for d in a b; do mkdir -p "$work/x/$d"; done
    dpkg-deb -R "$deb" "$work/x/a"
    dpkg-deb -R "$second/$name" "$work/x/b"
    diff -rq "$work/x/a" "$work/x/b" >&2 || true
    fail "$name differs between $first and $second"
  fi
  count=$((count + 1))
done
[[ $count -eq 2 ]] || fail "$count packages compared, 2 expected"
echo "test-reproducible: $count packages of $commit byte-identical in two folders"
