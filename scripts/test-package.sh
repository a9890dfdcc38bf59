#!/usr/bin/env bash
# The Debian packages as a reader and a maker get them: makes them
# (scripts/make-package.sh, a reader-only tree), installs both with
# scripts/install-package.sh (apt-get), checks that every installed program
# answers --help and has its manual page, runs the installed replay host from
# /tmp on the installed issue, checks that its screen shots and sound equal
# those of the build's replay host on the build's issue and that the
# installed issue was left as installed, makes the installed issue's web
# page with the installed kvx-issue and module, and removes both packages again,
# which must leave none of their files behind.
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

debs=$(bash "$src/scripts/make-package.sh" "$src/build-package")
pkgtree=$src/build-package
# Their files and fields, the tools' web module among them.
bash "$src/tests/package_contents.sh" "$pkgtree" /usr >/dev/null
# The reader-only tree built no test program and looked for no library but
# SDL2, libopenmpt, X11, Brotli (pkg-config), libpng and zlib.
extra=$(cd "$pkgtree" && ls -d test_* bench_* fuzz-* 2>/dev/null || true)
[[ -z $extra ]] || fail "the reader-only tree built $extra"
looked=$(grep -oE '^(__pkg_config_checked_[A-Z0-9_]+|[A-Za-z0-9]+_DIR):' "$pkgtree/CMakeCache.txt" | sort | tr '\n' ' ')
[[ $looked == "__pkg_config_checked_BROTLIENC: __pkg_config_checked_OPENMPT: __pkg_config_checked_SDL2: __pkg_config_checked_X11: " ]] ||
  fail "the reader-only tree looked for $looked"

for p in kvx-mag kvx-mag-tools; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    echo "test-package: $p is installed already; it is replaced, then removed"
  fi
done
work=$(mktemp -d /tmp/kvx-package.XXXXXX)
remove() { bash "$src/scripts/install-package.sh" --remove; }
trap 'remove >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
bash "$src/scripts/install-package.sh" "$pkgtree"

# Every installed program: on the PATH, its libraries found, --help on
# standard output with status 0, its manual page found by man.
programs=$(for deb in $debs; do dpkg-deb -c "$deb" | grep -oE '\./usr/bin/[^ ]+$' | sed 's#^\./usr/bin/##'; done)
[[ $(sort <<<"$programs" | tr '\n' ' ') == "kvx-dat kvx-icon kvx-issue kvx-mag kvx-pcx kvx-replay kvx-zar " ]] ||
  fail "the packages install the programs $(tr '\n' ' ' <<<"$programs")"
for p in $programs; do
  [[ $(command -v "$p") == /usr/bin/$p ]] || fail "$p is not /usr/bin/$p"
  ! ldd "/usr/bin/$p" | grep 'not found' || fail "$p misses a library"
  help=$(cd "$work" && "$p" --help) || fail "$p --help ends with status $?"
  grep -q "^usage: $p" <<<"$help" || fail "$p --help says: $help"
  page=$(man -w "$p" 2>/dev/null) || fail "man finds no page for $p"
  [[ $page == /usr/share/man/man1/$p.1.gz ]] || fail "man finds $page for $p"
done

issue=/usr/share/kvx-mag/issue1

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
# The installed kvx-issue, with no option or KVX_WEB_MODULE, makes the
# installed issue's page from the installed module: the module's files as
# shipped, the page filled in, the issue's files, the compressed copies.
module=/usr/share/kvx-mag/web
(cd "$work" && env -u KVX_WEB_MODULE kvx-issue web "$issue" "$work/page") || fail "kvx-issue web ends with status $?"
for f in kvx-mag.js kvx-mag.wasm page.js serve.py; do
  cmp -s "$module/$f" "$work/page/$f" || fail "the page's $f is not the installed $module/$f"
done
for f in "$issue"/*; do
  cmp -s "$f" "$work/page/issue/$(basename "$f")" || fail "the page's issue/$(basename "$f") is not the installed one"
done
for f in index.html sw.js manifest.webmanifest icon-192.png icon-512.png index.html.gz index.html.br \
  kvx-mag.wasm.gz kvx-mag.wasm.br; do
  [[ -s $work/page/$f ]] || fail "the page has no $f"
done
grep -q '<title>KVX Magazine</title>' "$work/page/index.html" || fail "the page's index.html has not the issue's title"
! grep -q '@[A-Z_]*@' "$work/page/index.html" "$work/page/sw.js" || fail "the page keeps a placeholder"

# Nothing was written into or beside the installed issue.
[[ -z $(dpkg --verify kvx-mag kvx-mag-tools) ]] || fail "the installed files changed: $(dpkg --verify kvx-mag kvx-mag-tools)"
added=$(comm -13 <(dpkg -L kvx-mag | sort) <(find "$issue" -mindepth 1 | sort))
[[ -z $added ]] || fail "the run left $added in the installed issue"

# Removed, both leave nothing of theirs behind (folders shared with other
# packages, such as /usr/share/man/man1, stay).
files=$(dpkg -L kvx-mag kvx-mag-tools | sort -u)
remove
trap 'rm -rf "$work"' EXIT
left=$(while read -r f; do if [[ -e $f && ! -d $f ]]; then echo "$f"; fi; done <<<"$files")
[[ -z $left ]] || fail "the packages left $left behind"
for d in /usr/share/kvx-mag /usr/share/doc/kvx-mag /usr/share/doc/kvx-mag-tools; do
  [[ ! -e $d ]] || fail "the packages left $d behind"
done
echo "test-package: installed, every program's --help and manual page, $count outputs equal the build's, the installed issue's web page, removed"
