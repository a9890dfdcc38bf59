# What the set-up and build scripts share. Sourced (". scripts/common.sh"),
# it defines functions only and changes nothing.
#
#   kvx_cache_root            the folder that caches what is built once per
#                             machine (libraries for the web and Windows
#                             editions): $KVX_CACHE, else
#                             $XDG_CACHE_HOME/kvx-mag, else ~/.cache/kvx-mag
#   kvx_as_root CMD...        runs CMD as root: as it is for root, else
#                             through sudo
#   kvx_debian_suite [FILE]   the system's release name (VERSION_CODENAME of
#                             /etc/os-release or FILE), e.g. bookworm
#   kvx_deb_src_line [FILE]   the deb-src entry for that suite's main
#                             component, on the mirror and key of the
#                             system's own first entry
#   kvx_ensure_deb_src PKG    makes `apt-get source PKG` possible: when apt
#                             knows no source of PKG, writes
#                             /etc/apt/sources.list.d/kvx-mag-deb-src.list
#                             and runs apt-get update (both said on stderr)
#   kvx_null_sound_start      starts a PulseAudio server of the caller's own,
#                             whose one output is a null sink, in a new
#                             folder, and exports PULSE_RUNTIME_PATH so that
#                             the caller's programs play into it; runs side
#                             by side, and a desktop's own server, are left
#                             alone
#   kvx_null_sound_stop       stops that server and removes its folder

kvx_cache_root() {
  local root xdg=${XDG_CACHE_HOME:-}
  if [ -n "${KVX_CACHE:-}" ]; then
    root=$KVX_CACHE
  elif [ "${xdg#/}" != "$xdg" ]; then
    # Only an absolute XDG_CACHE_HOME counts; a relative one is ignored.
    root=${xdg%/}/kvx-mag
  else
    root=$HOME/.cache/kvx-mag
  fi
  case $root in
    /*) ;;
    *) root=$PWD/$root ;;
  esac
  printf '%s\n' "${root%/}"
}

kvx_as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}

kvx_debian_suite() {
  local file=${1:-/etc/os-release} suite
  suite=$(sed -n 's/^VERSION_CODENAME=//p' "$file" 2>/dev/null | tr -d "\"'" | head -n1)
  if [ -z "$suite" ]; then
    echo "kvx: $file names no release (VERSION_CODENAME); add a deb-src entry to apt by hand" >&2
    return 1
  fi
  printf '%s\n' "$suite"
}

# The system's first binary entry for SUITE: "URI KEY" (KEY empty when the
# entry names none), from the deb822 .sources files first, then the one-line
# lists. Entries of other suites (security, updates, other vendors) are
# passed over.
kvx_apt_entry_for() {
  local suite=$1 dir=${KVX_APT_SOURCES:-/etc/apt} f line uri key
  for f in "$dir"/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # One stanza at a time: its URIs, Suites and Signed-By fields.
    while IFS=$'\t' read -r uri suites key; do
      case " $suites " in
        *" $suite "*) printf '%s %s\n' "$uri" "$key"; return 0 ;;
      esac
    done < <(awk -v OFS='\t' '
      function flush() { if (u != "" && t) print u, s, k; u = s = k = ""; t = 0 }
      /^[[:space:]]*$/ { flush(); next }
      /^Types:/ { t = (" " substr($0, 7) " ") ~ / deb / }
      /^URIs:/ { split(substr($0, 6), a, " "); u = a[1] }
      /^Suites:/ { s = substr($0, 8); gsub(/^ +| +$/, "", s) }
      /^Signed-By:/ { k = substr($0, 11); gsub(/^ +| +$/, "", k) }
      END { flush() }' "$f")
  done
  for f in "$dir"/sources.list "$dir"/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    # deb [options] URI suite component...
    while read -r line; do
      key=$(sed -n 's/.*signed-by=\([^] ]*\).*/\1/p' <<<"$line")
      line=$(sed -E 's/^[[:space:]]*deb[[:space:]]+(\[[^]]*\][[:space:]]+)?//' <<<"$line")
      read -r uri f_suite _ <<<"$line"
      [ "$f_suite" = "$suite" ] && { printf '%s %s\n' "$uri" "$key"; return 0; }
    done < <(grep -E '^[[:space:]]*deb[[:space:]]' "$f")
  done
  return 1
}

kvx_deb_src_line() {
  local suite entry uri key options=""
  suite=$(kvx_debian_suite "${1:-/etc/os-release}") || return 1
  entry=$(kvx_apt_entry_for "$suite") || entry="http://deb.debian.org/debian"
  uri=${entry%% *}
  key=${entry#"$uri"}
  key=${key# }
  # The same key as the binary entries: apt refuses two Signed-By values for one source.
  [ -n "$key" ] && options="[signed-by=$key] "
  printf 'deb-src %s%s %s main\n' "$options" "$uri" "$suite"
}

kvx_ensure_deb_src() {
  local package=$1 line
  if [ -n "$(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | head -n1)" ]; then
    return 0
  fi
  line=$(kvx_deb_src_line) || return 1
  echo "kvx: apt knows no source of $package: adding '$line' as /etc/apt/sources.list.d/kvx-mag-deb-src.list and running apt-get update" >&2
  echo "$line" | kvx_as_root tee /etc/apt/sources.list.d/kvx-mag-deb-src.list >/dev/null
  kvx_as_root apt-get update -q -o DPkg::Lock::Timeout=600 >/dev/null
}

kvx_null_sound_start() {
  kvx_null_sound=$(mktemp -d "${TMPDIR:-/tmp}/kvx-pulse-XXXXXX")
  export PULSE_RUNTIME_PATH=$kvx_null_sound
  # As root PulseAudio warns that it is meant for users; it runs all the same.
  pulseaudio --start -n --exit-idle-time=-1 --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=kvx_null" 2>/dev/null
}

kvx_null_sound_stop() {
  [ -n "${kvx_null_sound:-}" ] || return 0
  PULSE_RUNTIME_PATH=$kvx_null_sound pulseaudio --kill 2>/dev/null || true
  rm -rf "$kvx_null_sound"
  unset PULSE_RUNTIME_PATH kvx_null_sound
}
