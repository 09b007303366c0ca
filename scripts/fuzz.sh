#!/usr/bin/env bash
# Builds the LOAD and SAVE text fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in its own build folder and runs it.
#
#   scripts/fuzz.sh [seconds]      run for that long (default 60)
#
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_JOBS (parallel
# fuzzing processes, default 1). The working corpus lives in
# $FUZZ_BUILD_DIR/corpus, seeded from tests/fuzz/corpus; crashes are written
# to $FUZZ_BUILD_DIR/artifacts. Exits non-zero when the fuzzer found a fault.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${FUZZ_JOBS:-1}"

if ! command -v clang++ >/dev/null; then
    echo "fuzz.sh: clang++ is needed (scripts/deps.sh installs it)" >&2
    exit 2
fi

cmake -S "$root/tests/fuzz" -B "$build" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target load_fuzz

mkdir -p "$build/corpus" "$build/artifacts" "$build/tmp"
cp -n "$root"/tests/fuzz/corpus/* "$build/corpus/" 2>/dev/null || true

# Inputs up to 40 000 bytes: every line ending and encoding shows in far
# less; lines near LOAD's 1 Mi character limit are left to the unit tests.
export TMPDIR="$build/tmp"
# A small quarantine: the file layer allocates a 64 KiB block per file, and
# with the default quarantine most of the time goes to mapping fresh memory.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=16}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
args=(-max_total_time="$seconds" -max_len=40000 -timeout=10 -rss_limit_mb=2048
      -artifact_prefix="$build/artifacts/" -print_final_stats=1)
if [ "$jobs" -gt 1 ]; then
    args+=(-jobs="$jobs" -workers="$jobs")
fi
status=0
(cd "$build" && ./load_fuzz "${args[@]}" "$build/corpus") || status=$?
rm -rf "$build"/tmp/hitvane-fuzz-*
exit "$status"
