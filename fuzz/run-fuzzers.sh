#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for SECONDS each and prints one
# line per target: its executions and its crashes.
#
#   fuzz/run-fuzzers.sh [-b BUILD_DIR] [-j JOBS] [-f TARGET=N,...] SECONDS [TARGET...]
#
# BUILD_DIR (default build-fuzz) is configured with clang-14, AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer coverage when it does not exist,
# then the targets and the seeds from the issue are built. JOBS targets run
# at once (default: the number of processors). -f runs the named targets
# with N worker processes each (libFuzzer's fork mode; a crash is saved and
# the run goes on), for the slow ones in a long run. Each target keeps what it
# found in BUILD_DIR/fuzz/work/TARGET (so later runs go on from there) and
# writes a crashing input to BUILD_DIR/fuzz/artifacts/TARGET/ and its log to
# BUILD_DIR/fuzz/logs/TARGET.log. Exit status 1 when anything crashed.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=build-fuzz
jobs=$(nproc)
declare -A forks=()
while getopts "b:j:f:" opt; do
  case $opt in
    b) build=$OPTARG ;;
    j) jobs=$OPTARG ;;
    f) IFS=, read -ra pairs <<<"$OPTARG"
       for p in "${pairs[@]}"; do forks[${p%%=*}]=${p#*=}; done ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 [-b BUILD_DIR] [-j JOBS] [-f TARGET=N,...] SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
all=(archive icon animicon font palette pcx voc mod script issue_description wav text manifest icon_grid)
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=("${all[@]}")

[[ $build = /* ]] || build=$src/$build
if [[ ! -f $build/CMakeCache.txt ]]; then
  cov="-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=$src/fuzz/coverage-ignore.txt"
  CC=clang-14 CXX=clang++-14 cmake -S "$src" -B "$build" -DKVX_SANITIZE=ON \
    "-DCMAKE_C_FLAGS=$cov" "-DCMAKE_CXX_FLAGS=$cov" >/dev/null
fi
build_targets=(fuzz-seeds)
for t in "${targets[@]}"; do build_targets+=("fuzz-$t"); done
cmake --build "$build" -j"$(nproc)" --target "${build_targets[@]}" >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {
  local t=$1
  local work=$build/fuzz/work/$t art=$build/fuzz/artifacts/$t log=$build/fuzz/logs/$t.log
  mkdir -p "$work" "$art" "$(dirname "$log")"
  local dirs=("$work" "$src/fuzz/corpus/$t")
  [[ -d $build/fuzz/seeds/$t ]] && dirs+=("$build/fuzz/seeds/$t")
  local before
  before=$(find "$art" -type f | wc -l)
  local mode=()
  [[ -n ${forks[$t]:-} ]] && mode=(-fork="${forks[$t]}" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  local rc=0
  "$build/fuzz-$t" "${mode[@]}" -max_total_time="$seconds" -max_len=262144 -timeout=30 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$art/" "${dirs[@]}" >"$log" 2>&1 || rc=$?
  local execs
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  # A run that stopped at a crash, or in fork mode, prints no final figures:
  # its last status line counts.
  [[ -n $execs ]] || execs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
  local crashes=$(($(find "$art" -type f | wc -l) - before))
  if [[ $rc -ne 0 && $crashes -eq 0 ]]; then crashes=1; fi
  printf '%-9s executions %12s  crashes %d\n' "$t" "${execs:-0}" "$crashes" >"$build/fuzz/logs/$t.result"
}

for t in "${targets[@]}"; do
  if [[ ! -x $build/fuzz-$t ]]; then
    echo "no fuzz target $t" >&2
    exit 2
  fi
  rm -f "$build/fuzz/logs/$t.result"
  while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do wait -n || true; done
  run_one "$t" &
done
wait

status=0
for t in "${targets[@]}"; do
  cat "$build/fuzz/logs/$t.result"
  grep -q 'crashes 0$' "$build/fuzz/logs/$t.result" || status=1
done
exit $status
