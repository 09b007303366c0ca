#!/usr/bin/env bash
# Builds and runs the LOAD/SAVE benchmark: bench/load_save/run.sh [rounds] [cycles]
#
# Runs on Qt's X11 platform in a private Xvfb server when xvfb-run is there
# (what the X library keeps per box only shows there), otherwise offscreen.
#
# LOAD_SAVE_REFERENCE=<commit> bench/load_save/run.sh [turns] [rounds]
#   instead times LOAD and SAVE of the default file through the program's
#   file system in this build and in the build of <commit>, which is made
#   from that commit's sources with this tree's driver (DefaultFileBench.cpp)
#   in $build/bench-reference/. The two run in turns (5 by default, the
#   order changing each turn, 201 rounds each), and the medians of their
#   medians are printed with their ratio.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null

if [[ -n "${LOAD_SAVE_REFERENCE:-}" ]]; then
  turns=${1:-5} rounds=${2:-201}
  commit=$(git -C "$root" rev-parse --short "$LOAD_SAVE_REFERENCE^{commit}")
  ref="$build/bench-reference/$commit"
  if [[ ! -f "$ref/tree/CMakeCache.txt" ]]; then
    rm -rf "$ref"
    mkdir -p "$ref/src"
    git -C "$root" archive "$commit" | tar -x -C "$ref/src"
    grep -q default_file.cmake "$ref/src/bench/load_save/CMakeLists.txt" ||
      printf '\ninclude(default_file.cmake)\n' >>"$ref/src/bench/load_save/CMakeLists.txt"
    cp "$root/bench/load_save/DefaultFileBench.cpp" "$root/bench/load_save/default_file.cmake" "$ref/src/bench/load_save/"
    type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")
    cmake -S "$ref/src" -B "$ref/tree" -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
  fi
  # This tree's driver, whenever it changed.
  for f in DefaultFileBench.cpp default_file.cmake; do
    cmp -s "$root/bench/load_save/$f" "$ref/src/bench/load_save/$f" || cp "$root/bench/load_save/$f" "$ref/src/bench/load_save/"
  done
  cmake --build "$ref/tree" --target hitvane_default_file_bench >/dev/null
  cmake --build "$build" --target hitvane_default_file_bench >/dev/null
  this="$build/bench/load_save/hitvane_default_file_bench"
  before="$ref/tree/bench/load_save/hitvane_default_file_bench"
  out=$(mktemp)
  trap 'rm -f "$out"' EXIT
  for ((turn = 0; turn < turns; ++turn)); do
    pair=(this before)
    ((turn % 2)) && pair=(before this)
    for side in "${pair[@]}"; do
      QT_QPA_PLATFORM=offscreen "${!side}" "$rounds" | sed "s/^/$side /" >>"$out"
    done
  done
  awk -v commit="$commit" '
    { what = $2; v[$1, what, ++n[$1, what]] = $(NF - 1); seen[what] = 1 }
    function med(side, what,   k, m, i, j, t, a) {
      m = n[side, what]
      for (i = 1; i <= m; i++) a[i] = v[side, what, i]
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return a[int((m + 1) / 2)]
    }
    END {
      for (what in seen) {
        t = med("this", what); b = med("before", what)
        printf "%s default file: this build %8.1f us, %s %8.1f us, ratio %.2f (goal: at most 1.2)\n", what, t, commit, b, t / b
      }
    }' "$out" | sort
  exit 0
fi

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
