#!/usr/bin/env bash
# scripts/common.sh's choices, case by case: the cache root from KVX_CACHE,
# XDG_CACHE_HOME and HOME; the release name from an os-release file; the
# deb-src entry from the apt sources of a made-up system.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../scripts/common.sh
. "$src/scripts/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
problems=0
check() {  # WHAT GOT WANTED
  if [[ $2 != "$3" ]]; then
    echo "scripts_common: $1: got '$2', wanted '$3'" >&2
    problems=$((problems + 1))
  fi
}

# Cache root: KVX_CACHE | XDG_CACHE_HOME | HOME | wanted (PWD is $work).
while IFS='|' read -r kvx xdg home wanted; do
  got=$(cd "$work" && KVX_CACHE=$kvx XDG_CACHE_HOME=$xdg HOME=$home kvx_cache_root)
  check "cache root of KVX_CACHE='$kvx' XDG_CACHE_HOME='$xdg' HOME='$home'" "$got" "${wanted//@/$work}"
done <<'EOF'
||/h|/h/.cache/kvx-mag
|/x|/h|/x/kvx-mag
|/x/|/h|/x/kvx-mag
|rel|/h|/h/.cache/kvx-mag
/c|/x|/h|/c
/c/||/h|/c
cache|/x|/h|@/cache
EOF
# Neither variable set at all, under set -u as the scripts run.
got=$(env -u KVX_CACHE -u XDG_CACHE_HOME HOME=/h bash -uc ". '$src/scripts/common.sh'; kvx_cache_root" 2>&1 || true)
check "cache root with neither variable set" "$got" /h/.cache/kvx-mag

# Release names: the os-release text (\n for line ends) | wanted ("-" fails).
while IFS='|' read -r text wanted; do
  printf '%b' "$text" >"$work/os-release"
  got=$(kvx_debian_suite "$work/os-release" 2>/dev/null || echo -)
  check "release of '$text'" "$got" "$wanted"
done <<'EOF'
ID=debian\nVERSION_CODENAME=bookworm\n|bookworm
ID=debian\nVERSION_CODENAME="trixie"\n|trixie
VERSION_CODENAME=jammy\nUBUNTU_CODENAME=jammy\n|jammy
ID=debian\nVERSION_ID="12"\n|-
|-
EOF
got=$(kvx_debian_suite "$work/missing" 2>/dev/null || echo -)
check "release of a missing file" "$got" -

# deb-src entries: a system's apt sources (deb822 or one-line), its release.
apt_case() {  # NAME WANTED, the sources files already written under $work/NAME
  got=$(KVX_APT_SOURCES="$work/$1" kvx_deb_src_line "$work/os-release")
  check "deb-src entry of $1" "$got" "$2"
}
printf 'VERSION_CODENAME=bookworm\n' >"$work/os-release"

mkdir -p "$work/deb822/sources.list.d"
cat >"$work/deb822/sources.list.d/debian.sources" <<'EOF'
Types: deb-src
URIs: http://src.example/debian
Suites: bookworm
Components: main

Types: deb
URIs: http://security.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: /keys/security.gpg

Types: deb
URIs: http://mirror.example/debian http://other.example/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /keys/archive.gpg
EOF
apt_case deb822 'deb-src [signed-by=/keys/archive.gpg] http://mirror.example/debian bookworm main'

mkdir -p "$work/oneline/sources.list.d"
cat >"$work/oneline/sources.list.d/vendor.list" <<'EOF'
deb https://vendor.example/apt stable main
EOF
cat >"$work/oneline/sources.list" <<'EOF'
# deb http://commented.example/debian bookworm main
deb-src http://src.example/debian bookworm main
deb [arch=amd64 signed-by=/keys/a.gpg] http://mirror.example/debian bookworm main
EOF
apt_case oneline 'deb-src [signed-by=/keys/a.gpg] http://mirror.example/debian bookworm main'

mkdir -p "$work/nokey"
echo 'deb http://mirror.example/debian bookworm main' >"$work/nokey/sources.list"
apt_case nokey 'deb-src http://mirror.example/debian bookworm main'

mkdir -p "$work/none"
apt_case none 'deb-src http://deb.debian.org/debian bookworm main'

if [[ $problems -gt 0 ]]; then
  echo "scripts_common: $problems problems" >&2
  exit 1
fi
echo "scripts_common: every case as wanted"
