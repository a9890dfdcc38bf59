#!/usr/bin/env bash
# Installs the packages that scripts/make-package.sh made, with apt-get (as
# root, else through sudo), or removes them again.
#
#   scripts/install-package.sh [BUILD_DIR]           kvx-mag and kvx-mag-tools
#   scripts/install-package.sh --reader [BUILD_DIR]  kvx-mag only
#   scripts/install-package.sh --remove              removes both
#
# BUILD_DIR defaults to build-package.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=common.sh
. "$src/scripts/common.sh"

apt() { kvx_as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"; }
names=(kvx-mag kvx-mag-tools)
case "${1:-}" in
  --remove)
    installed=()
    for n in "${names[@]}"; do
      dpkg-query -W -f='${Status}' "$n" 2>/dev/null | grep -q "install ok installed" && installed+=("$n")
    done
    [[ ${#installed[@]} -eq 0 ]] || apt remove "${installed[@]}"
    exit 0
    ;;
  --reader)
    names=(kvx-mag)
    shift
    ;;
esac
dir=$(cd "${1:-build-package}" && pwd)
debs=()
for n in "${names[@]}"; do
  found=("$dir/${n}_"*.deb)
  [[ -f ${found[0]} ]] || { echo "install-package: no ${n}_*.deb in $dir (scripts/make-package.sh makes it)" >&2; exit 1; }
  debs+=("${found[0]}")
done
apt install "${debs[@]}"
