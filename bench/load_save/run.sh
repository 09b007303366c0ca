#!/usr/bin/env bash
# Builds and runs the LOAD/SAVE benchmark: scripts/../bench/load_save/run.sh [rounds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target hitvane_load_save_bench
"$build/bench/load_save/hitvane_load_save_bench" "$@"
