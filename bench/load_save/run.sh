#!/usr/bin/env bash
# Builds and runs the LOAD/SAVE benchmark: bench/load_save/run.sh [rounds] [cycles]
#
# Runs on Qt's X11 platform in a private Xvfb server when xvfb-run is there
# (what the X library keeps per box only shows there, and the window paints
# as on a desktop), otherwise offscreen.
#
# LOAD_SAVE_REFERENCE=<commit> bench/load_save/run.sh [turns] [rounds]
#   instead compares LOAD and SAVE of the default file in this build and in
#   the program of <commit>, each timed by this tree's benchmarks (built
#   against the commit by reference.sh): through the program's file system
#   with the commands alone (hitvane_default_file_bench, offscreen), and
#   through the shown window (hitvane_load_save_bench --default-only). The
#   two builds run in turns (7 by default, the order swapped each turn, 201
#   rounds each); each line gives the medians of the turns and their ratio.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

if [[ "${1:-}" == --turns ]]; then
  # Inside the X server: NEW REFERENCE TURNS ROUNDS, each a folder holding
  # both benchmarks.
  new=$2 reference=$3 turns=$4 rounds=$5
  for ((i = 0; i < turns; i++)); do
    order=(new reference)
    ((i % 2)) && order=(reference new)
    for kind in commands window; do
      for which in "${order[@]}"; do
        dir=$new
        [[ $which == reference ]] && dir=$reference
        if [[ $kind == commands ]]; then
          run=("$dir/hitvane_default_file_bench" "$rounds")
        else
          run=("$dir/hitvane_load_save_bench" --default-only "$rounds")
        fi
        # "default LOAD <us> SAVE <us>"
        read -r _ _ load _ save < <("${run[@]}" 2>/dev/null | grep '^default ')
        echo "$kind $which $load $save"
      done
    done
  done | awk -v turns="$turns" -v rounds="$rounds" -v commit="$6" '
    function median(a, n,    i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { k = $1 SUBSEP $2; m = ++count[k]; l[k, m] = $3; s[k, m] = $4 }
    function line(kind, what, field,    a, b, i, x, y) {
      for (i = 1; i <= count[kind, "new"]; i++) x[i] = field == "l" ? l[kind, "new", i] : s[kind, "new", i]
      for (i = 1; i <= count[kind, "reference"]; i++) y[i] = field == "l" ? l[kind, "reference", i] : s[kind, "reference", i]
      a = median(x, count[kind, "new"]); b = median(y, count[kind, "reference"])
      printf "  %-24s this build %9.1f us   %s %9.1f us   ratio %.2f (goal: at most 1.2)\n", what, a, commit, b, a / b
    }
    END {
      if (!count["commands", "new"] || !count["commands", "reference"] || !count["window", "new"] || !count["window", "reference"]) {
        print "the turns gave no figures" > "/dev/stderr"; exit 1
      }
      printf "Default file, %d turns of %d rounds each, medians of the turns:\n", turns, rounds
      line("commands", "LOAD, commands alone", "l")
      line("commands", "SAVE, commands alone", "s")
      line("window", "LOAD, window painted", "l")
      line("window", "SAVE, window", "s")
    }'
  exit
fi

build="${BENCH_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
# mallinfo counts blocks in glibc's per-thread cache as in use: without the
# cache the heap figure is what the program holds.
export GLIBC_TUNABLES=glibc.malloc.tcache_count=0
in_display() {
  if command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a "$@"
  else
    QT_QPA_PLATFORM=offscreen "$@"
  fi
}

if [[ -n "${LOAD_SAVE_REFERENCE:-}" ]]; then
  commit=$(git -C "$root" rev-parse --short "$LOAD_SAVE_REFERENCE^{commit}")
  reference=$(BENCH_BUILD_DIR="$build" bash "$root/bench/load_save/reference.sh" "$commit")
  cmake --build "$build" --target hitvane_load_save_bench hitvane_default_file_bench >/dev/null
  in_display bash "${BASH_SOURCE[0]}" --turns "$build/bench/load_save" "$reference" \
    "${1:-7}" "${2:-201}" "$commit"
  exit
fi

cmake --build "$build" --target hitvane_load_save_bench
in_display "$build/bench/load_save/hitvane_load_save_bench" "$@"
