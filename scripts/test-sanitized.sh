#!/usr/bin/env bash
# The whole test suite under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer (GCC, build-asan; end-to-end replay runs and the monkey
# session included, every saved fuzz input replayed), then a short run of
# every fuzz target under libFuzzer (clang-14, build-fuzz).
#
#   scripts/test-sanitized.sh [FUZZ_SECONDS]    default 20 per target; 0 skips the fuzz run
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
seconds=${1:-20}
jobs=$(nproc)

cmake -S . -B build-asan -DKVX_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# The window programs carry their own suppression of the system's D-Bus
# library (main_window.cpp), so their leaks are counted and their exit status
# is theirs.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure

if [[ $seconds -gt 0 ]]; then
  if command -v clang++-14 >/dev/null; then
    fuzz/run-fuzzers.sh -j "$jobs" "$seconds"
  else
    echo "clang-14 is not installed: the fuzz run is skipped" >&2
  fi
fi
