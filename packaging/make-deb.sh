#!/usr/bin/env bash
# Makes the Debian package of one install component of a configured and
# built tree, the way Debian's own tools would:
#
#   packaging/make-deb.sh BUILD_DIR COMPONENT OUT_DIR    prints the .deb's path
#
# COMPONENT is reader (the package kvx-mag) or tools (kvx-mag-tools); the
# control fields are BUILD_DIR/packaging/deb/COMPONENT.control. The files are
# installed under the tree's prefix (cmake --install with DESTDIR), the
# programs stripped of their symbols, .comment and .note sections, the manual
# pages and the changelog compressed with gzip -9n, the copyright file added,
# the modes made 0755 and 0644; the control file gets the architecture, the
# installed size and the shared libraries' dependencies (dpkg-shlibdeps).
# Every file's time is SOURCE_DATE_EPOCH (the commit's time when unset), and
# dpkg-deb writes the members sorted and owned by root, so the same tree
# gives the same bytes.
set -euo pipefail

build=$(cd "$1" && pwd)
component=$2
mkdir -p "$3"
out=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
fail() { echo "make-deb: $*" >&2; exit 1; }

control_in=$build/packaging/deb/$component.control
[[ -f $control_in ]] || fail "no control fields for component '$component' in $build"
field() { sed -n "s/^$1: *//p" "$control_in" | head -n1; }
package=$(field Package)
version=$(field Version)
arch=$(dpkg --print-architecture)

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct 2>/dev/null ||
    dpkg-parsechangelog -l "$here/changelog" -STimestamp)
fi
export SOURCE_DATE_EPOCH

work=$(mktemp -d "${TMPDIR:-/tmp}/kvx-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
umask 022
DESTDIR=$root cmake --install "$build" --component "$component" >/dev/null
[[ -n $(find "$root" -type f -print -quit) ]] || fail "component '$component' installs nothing"

doc=$root/usr/share/doc/$package
mkdir -p "$doc"
cp "$here/copyright" "$doc/copyright"
gzip -9n <"$here/changelog" >"$doc/changelog.gz"
find "$root" -path '*/share/man/*' -type f ! -name '*.gz' -exec gzip -9n {} +

programs=()
while IFS= read -r -d '' f; do
  if [[ $(head -c 4 "$f" | od -An -c | tr -d ' ') == '177ELF' ]]; then
    strip --remove-section=.comment --remove-section=.note "$f"
    programs+=("$f")
  fi
done < <(find "$root" -type f -print0 | sort -z)

find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
for f in "${programs[@]}"; do chmod 0755 "$f"; done

# The libraries' dependencies, as dpkg-shlibdeps reads them from the
# programs (it wants a debian/control to stand in).
depends=
if [[ ${#programs[@]} -gt 0 ]]; then
  mkdir -p "$work/shlibs/debian"
  printf 'Source: kvx-mag\n\nPackage: %s\nArchitecture: any\n' "$package" >"$work/shlibs/debian/control"
  depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "${programs[@]/#/-e}" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p')
fi
extra=$(field Depends)
[[ -n $extra ]] && depends=${depends:+$depends, }$extra

# Installed-Size as dpkg-gencontrol counts it: each file's KiB rounded up,
# one for each other entry.
size=$(find "$root" -mindepth 1 \( -type f -printf '%s\n' -o -printf '1024\n' \) |
  awk '{ k += int(($1 + 1023) / 1024) } END { print k + 0 }')

mkdir -p "$root/DEBIAN"
{
  grep -vE '^(Depends|Description):' "$control_in" | sed '/^ /d; /^$/d'
  echo "Architecture: $arch"
  echo "Installed-Size: $size"
  [[ -n $depends ]] && echo "Depends: $depends"
  sed -n '/^Description:/,$p' "$control_in"
} >"$root/DEBIAN/control"
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum) \
  >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

deb=$out/${package}_${version}_$arch.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
