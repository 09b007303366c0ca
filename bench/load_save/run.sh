#!/usr/bin/env bash
# Builds and runs the LOAD/SAVE benchmark: bench/load_save/run.sh [rounds] [cycles]
#
# Runs on Qt's X11 platform in a private Xvfb server when xvfb-run is there
# (what the X library keeps per box only shows there, and the window paints
# as on a desktop), otherwise offscreen.
#
# LOAD_SAVE_REFERENCE=<an earlier build's hitvane_load_save_bench> then times
# LOAD and SAVE of the default file through the window with this build's
# benchmark and with that one in turns (LOAD_SAVE_TURNS of them, 7 by
# default, the order swapped each turn) and prints each one's median and the
# ratio. The earlier build must be of this benchmark's source, which
# bench/load_save/reference.sh makes for an earlier commit.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

if [[ "${1:-}" == --turns ]]; then
  # Inside the X server: NEW REFERENCE TURNS ROUNDS.
  new=$2 reference=$3 turns=$4 rounds=$5
  for ((i = 0; i < turns; i++)); do
    order=(new reference)
    ((i % 2)) && order=(reference new)
    for which in "${order[@]}"; do
      bench=$new
      [[ $which == reference ]] && bench=$reference
      # "default LOAD <us> SAVE <us>"
      read -r _ _ load _ save < <("$bench" --default-only "$rounds" 2>/dev/null | grep '^default ')
      echo "$which $load $save"
    done
  done | awk -v turns="$turns" -v rounds="$rounds" '
    function median(a, n,    i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    $1 == "new" { nl[++n] = $2; ns[n] = $3 }
    $1 == "reference" { rl[++r] = $2; rs[r] = $3 }
    END {
      if (n == 0 || r == 0) { print "the turns gave no figures" > "/dev/stderr"; exit 1 }
      printf "Default file through the window, %d turns of %d rounds each, medians of the turns:\n", turns, rounds
      a = median(nl, n); b = median(rl, r)
      printf "  LOAD, painted  this build %9.1f us   reference %9.1f us   ratio %.2f (goal: 1.0 to 1.1)\n", a, b, a / b
      a = median(ns, n); b = median(rs, r)
      printf "  SAVE           this build %9.1f us   reference %9.1f us   ratio %.2f (goal: 1.0 to 1.1)\n", a, b, a / b
    }'
  exit
fi

build="${BENCH_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target hitvane_load_save_bench
bench="$build/bench/load_save/hitvane_load_save_bench"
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
in_display "$bench" "$@"
if [[ -n "${LOAD_SAVE_REFERENCE:-}" ]]; then
  in_display bash "${BASH_SOURCE[0]}" --turns "$bench" "$LOAD_SAVE_REFERENCE" \
    "${LOAD_SAVE_TURNS:-7}" "${1:-101}"
fi
