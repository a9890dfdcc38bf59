#!/bin/bash
# Sourced by the set-up scripts that build libraries from Debian's source
# packages: source_version PKG prints the version apt would fetch, and
# ensure_deb_src adds a deb-src entry for bookworm main when apt has none.
# Expects the caller's "sudo" array (empty when root) and "say" function.

source_version() { apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | head -n1; }

ensure_deb_src() {
  if ! apt-cache showsrc libopenmpt >/dev/null 2>&1 || [ -z "$(source_version libopenmpt)" ]; then
    say "adding a deb-src entry for bookworm main"
    # The same key as the binary entries: apt refuses two Signed-By values for one source.
    local key options=""
    key=$(sed -n 's/^Signed-By: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1)
    [ -n "$key" ] && options="[signed-by=$key] "
    echo "deb-src ${options}http://deb.debian.org/debian bookworm main" |
      "${sudo[@]}" tee /etc/apt/sources.list.d/kvx-mag-deb-src.list >/dev/null
    "${sudo[@]}" apt-get update -q -o DPkg::Lock::Timeout=600 >/dev/null
  fi
}

# fetch_source PKG VERSION DIR: the unpacked source of PKG=VERSION in DIR/src.
fetch_source() {
  local pkg=$1 version=$2 dir=$3
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && apt-get source --download-only -q "$pkg=$version" >/dev/null)
  (cd "$dir" && { dpkg-source -x ./*.dsc src >/dev/null 2>&1 || dpkg-source -x --skip-patches ./*.dsc src >/dev/null; })
}
