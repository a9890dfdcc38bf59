#!/usr/bin/env bash
# The Debian package of a build tree, unpacked: its files, its control fields.
#   tests/package_contents.sh BUILD_DIR PREFIX
# Packs BUILD_DIR with CPack into BUILD_DIR/tests/package, unpacks the package
# with dpkg -x and checks that it holds exactly the programs, the sample issue
# (byte-equal to BUILD_DIR/issue), the manual page, the desktop entry and the
# icon under PREFIX, and that it depends on runtime libraries only.
set -euo pipefail

build=$1
prefix=${2#/}
work=$build/tests/package
problems=0
problem() { echo "package: $*" >&2; problems=$((problems + 1)); }

rm -rf "$work"
mkdir -p "$work"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  exit 1
fi
debs=("$work"/kvx-mag_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "package: no single kvx-mag_*.deb in $work" >&2; exit 1; }
deb=${debs[0]}
dpkg -x "$deb" "$work/root"

# The file list.
programs=(kvx-mag kvx-replay kvx-zar kvx-issue kvx-icon kvx-pcx kvx-dat)
issue=(CT-VOICE.DRV funkychs.mod kvx-mag.dat kvx-mag.zar quorbeas.mod)
{
  for p in "${programs[@]}"; do echo "$prefix/bin/$p"; done
  for f in "${issue[@]}"; do echo "$prefix/share/kvx-mag/issue1/$f"; done
  echo "$prefix/share/man/man1/kvx-mag.1"
  echo "$prefix/share/applications/kvx-mag.desktop"
  echo "$prefix/share/icons/hicolor/scalable/apps/kvx-mag.svg"
} | sort >"$work/expected"
(cd "$work/root" && find . -type f -o -type l | sed 's#^\./##' | sort) >"$work/actual"
diff -u "$work/expected" "$work/actual" >&2 || problem "the file list differs (- expected, + packed)"

for p in "${programs[@]}"; do
  f=$work/root/$prefix/bin/$p
  [[ -x $f && $(head -c 4 "$f" | od -An -c | tr -d ' ') == '177ELF' ]] || problem "bin/$p is no executable program"
done
for f in "${issue[@]}"; do
  cmp -s "$build/issue/$f" "$work/root/$prefix/share/kvx-mag/issue1/$f" || problem "issue1/$f is not the built $f"
done

# Control fields: every dependency a runtime library (a package installed
# here that holds a versioned shared object), none a development package.
[[ $(dpkg-deb -f "$deb" Package) == kvx-mag ]] || problem "the package is not named kvx-mag"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$' || true)
for need in libsdl2-2.0-0 libopenmpt0 libpng16-16; do
  grep -qx "$need" <<<"$names" || problem "Depends lacks $need"
done
while read -r name; do
  # Qualified by the package's own architecture: with a second architecture
  # installed (multiarch), a bare library name is ambiguous to dpkg-query.
  files=$(dpkg-query -L "$name:$(dpkg-deb -f "$deb" Architecture)" 2>/dev/null || true)
  [[ $name != *-dev ]] && grep -qE '\.so(\.[0-9]+)+$' <<<"$files" ||
    problem "Depends names $name, not a runtime library"
done <<<"$names"

# The manual page renders without a warning; the desktop entry is valid.
man_page=$work/root/$prefix/share/man/man1/kvx-mag.1
if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man_page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || problem "the manual page: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$man_page" 2>/dev/null)
  grep -qF "/$prefix/share/kvx-mag/issue1" <<<"$text" ||
    problem "the manual page does not name the installed issue"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/root/$prefix/share/applications/kvx-mag.desktop" >&2 || problem "the desktop entry is not valid"
fi

if [[ $problems -gt 0 ]]; then
  echo "package: $problems problems in $deb" >&2
  exit 1
fi
echo "package: $deb holds the expected $(wc -l <"$work/actual") files"
