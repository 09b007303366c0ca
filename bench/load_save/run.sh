#!/usr/bin/env bash
# Builds and runs the LOAD/SAVE benchmark: bench/load_save/run.sh [rounds] [cycles]
#
# Runs on Qt's X11 platform in a private Xvfb server when xvfb-run is there
# (what the X library keeps per box only shows there), otherwise offscreen.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target hitvane_load_save_bench
bench=("$build/bench/load_save/hitvane_load_save_bench" "$@")
# mallinfo counts blocks in glibc's per-thread cache as in use: without the
# cache the heap figure is what the program holds.
export GLIBC_TUNABLES=glibc.malloc.tcache_count=0
if command -v xvfb-run >/dev/null; then
  QT_QPA_PLATFORM=xcb xvfb-run -a "${bench[@]}"
else
  QT_QPA_PLATFORM=offscreen "${bench[@]}"
fi
