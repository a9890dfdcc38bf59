#!/usr/bin/env bash
# The Debian packages of a build tree, unpacked: their files, their control
# fields, their manual pages and metadata.
#   tests/package_contents.sh BUILD_DIR PREFIX
# Packs BUILD_DIR's two install components with packaging/make-deb.sh into
# BUILD_DIR/tests/package, unpacks each with dpkg -x and checks that kvx-mag
# holds exactly the reader's programs, the sample issue (byte-equal to
# BUILD_DIR/issue), their manual pages, the desktop entry, its icon and the
# metainfo, and kvx-mag-tools exactly the issue tools, their manual pages
# and, when the tree ships one, the web module, each under PREFIX; that no
# program is left unstripped or with a .comment section, every program has
# its manual page and every page renders without a warning; that each package depends on runtime libraries only;
# that the manual page, the README and docs/using-the-magazine.md free the
# keyboard in the same words; and that the changelog, the metainfo and the
# tree agree on the version.
set -euo pipefail

build=$(cd "$1" && pwd)
prefix=${2#/}
src=$(cd "$(dirname "$0")/.." && pwd)
work=$build/tests/package
problems=0
problem() { echo "package: $*" >&2; problems=$((problems + 1)); }

rm -rf "$work"
mkdir -p "$work"
reader=$(bash "$src/packaging/make-deb.sh" "$build" reader "$work")
tools=$(bash "$src/packaging/make-deb.sh" "$build" tools "$work")

# Every install rule belongs to one of the two packages.
DESTDIR=$work/unspecified cmake --install "$build" --component Unspecified >/dev/null
[[ -z $(find "$work/unspecified" -type f 2>/dev/null) ]] ||
  problem "installed outside both packages: $(cd "$work/unspecified" && find . -type f | tr '\n' ' ')"

man=$prefix/share/man/man1
doc() { echo "usr/share/doc/$1/changelog.gz"; echo "usr/share/doc/$1/copyright"; }
issue=(CT-VOICE.DRV funkychs.mod kvx-mag.dat kvx-mag.zar quorbeas.mod)
expect_reader() {
  for p in kvx-mag kvx-replay; do echo "$prefix/bin/$p"; echo "$man/$p.1.gz"; done
  for f in "${issue[@]}"; do echo "$prefix/share/kvx-mag/issue1/$f"; done
  echo "$prefix/share/applications/kvx-mag.desktop"
  echo "$prefix/share/icons/hicolor/scalable/apps/kvx-mag.svg"
  echo "$prefix/share/metainfo/example.kvxmag.magazine.metainfo.xml"
  doc kvx-mag
}
# The web module, when the tree ships one (KVX_WEB_MODULE_DIR).
module=$(sed -n 's/^KVX_WEB_MODULE_DIR:PATH=//p' "$build/CMakeCache.txt")
expect_tools() {
  for p in kvx-issue kvx-zar kvx-icon kvx-pcx kvx-dat; do echo "$prefix/bin/$p"; echo "$man/$p.1.gz"; done
  if [[ -n $module ]]; then
    for f in index.html page.js sw.js serve.py kvx-mag.js kvx-mag.wasm; do echo "$prefix/share/kvx-mag/web/$f"; done
  fi
  doc kvx-mag-tools
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
for row in "kvx-mag:$reader:expect_reader" "kvx-mag-tools:$tools:expect_tools"; do
  IFS=: read -r name deb expect <<<"$row"
  root=$work/root-$name
  dpkg -x "$deb" "$root"
  "$expect" | sort >"$work/$name.expected"
  (cd "$root" && find . -type f -o -type l | sed 's#^\./##' | sort) >"$work/$name.actual"
  diff -u "$work/$name.expected" "$work/$name.actual" >&2 || problem "$name: the file list differs (- expected, + packed)"

  [[ $(dpkg-deb -f "$deb" Package) == "$name" ]] || problem "$deb is not named $name"
  [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || problem "$name: version $(dpkg-deb -f "$deb" Version), not $version"
  for f in "$root/$prefix"/bin/*; do
    p=$(basename "$f")
    [[ -x $f && $(head -c 4 "$f" | od -An -c | tr -d ' ') == '177ELF' ]] || problem "$name: bin/$p is no executable program"
    sections=$(readelf -SW "$f" | { grep -oE '\.(symtab|debug_[a-z]+|comment)\b' || true; } | sort -u | tr '\n' ' ')
    [[ -z $sections ]] || problem "$name: bin/$p keeps $sections"
    [[ -f $root/$man/$p.1.gz ]] || problem "$name: bin/$p has no manual page"
  done
  # The manual pages render without a warning.
  if command -v man >/dev/null; then
    for page in "$root/$man"/*.1.gz; do
      warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
      [[ -z $warnings ]] || problem "$name: $(basename "$page"): $warnings"
    done
  fi

  # Every dependency a runtime library (a package installed here that holds
  # a versioned shared object), none a development package.
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "$name Depends: $depends"
  names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$' || true)
  while read -r lib; do
    [[ -n $lib ]] || continue
    # Qualified by the package's own architecture: with a second architecture
    # installed (multiarch), a bare library name is ambiguous to dpkg-query.
    files=$(dpkg-query -L "$lib:$(dpkg-deb -f "$deb" Architecture)" 2>/dev/null || true)
    [[ $lib != *-dev ]] && grep -qE '\.so(\.[0-9]+)+$' <<<"$files" ||
      problem "$name: Depends names $lib, not a runtime library"
  done <<<"$names"
done

root=$work/root-kvx-mag
depends=$(dpkg-deb -f "$reader" Depends)
for need in libsdl2-2.0-0 libopenmpt0 libpng16-16; do
  grep -q "\b$need\b" <<<"$depends" || problem "kvx-mag: Depends lacks $need"
done
if command -v man >/dev/null; then
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$root/$man/kvx-mag.1.gz" 2>/dev/null)
  grep -qF "/$prefix/share/kvx-mag/issue1" <<<"$text" || problem "the manual page does not name the installed issue"
  # How the keyboard is freed, in the same words in the manual page, the
  # README and the reader's guide.
  words="to free the keyboard, press the right button anywhere, or the left button on the background outside every window"
  flat() { tr -s '[:space:]' ' ' | tr '[:upper:]' '[:lower:]'; }
  for f in manual README.md docs/using-the-magazine.md; do
    if [[ $f == manual ]]; then flat <<<"$text"; else flat <"$src/$f"; fi | grep -qF "$words" ||
      problem "$f does not say: $words"
  done
fi
for f in "${issue[@]}"; do
  cmp -s "$build/issue/$f" "$root/$prefix/share/kvx-mag/issue1/$f" || problem "issue1/$f is not the built $f"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/$prefix/share/applications/kvx-mag.desktop" >&2 || problem "the desktop entry is not valid"
fi
metainfo=$root/$prefix/share/metainfo/example.kvxmag.magazine.metainfo.xml
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --no-color "$metainfo" >"$work/appstream.log" 2>&1 ||
    problem "the metainfo is not valid: $(cat "$work/appstream.log")"
fi
# One version everywhere: the tree's, the changelog's, the metainfo's newest release.
changelog=$(zcat "$root/usr/share/doc/kvx-mag/changelog.gz" | sed -n '1s/^kvx-mag (\([^)]*\)).*/\1/p')
[[ $changelog == "$version" ]] || problem "the changelog's version is $changelog, the tree's $version"
release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n1 | cut -d'"' -f2)
[[ $release == "$version" ]] || problem "the metainfo's release is $release, the tree's $version"

if [[ $problems -gt 0 ]]; then
  echo "package: $problems problems in $reader and $tools" >&2
  exit 1
fi
echo "package: $(basename "$reader") and $(basename "$tools") hold the expected files"
