#!/usr/bin/env bash
# Start-up benchmark: time from launch until the main window is mapped, for
# the editor and for a minimal Qt Widgets program that shows one maximised
# window (bench/startup/minimal.cpp), measured in turns in the same private X
# session. Prints each program's median and the ratio of the medians.
#
#   bench/startup/run.sh [BUILD_DIR] [RUNS]     (defaults: build/ and 15)
#
# STARTUP_REFERENCE=<an earlier build's hitvane> measures that program too, in
# the same turns, and prints the editor's ratio against it.
#
# Builds the two programs when needed. The editor is run from BUILD_DIR/app; its start-up prompt is left open and
# the process is ended once its window is mapped, so nothing is written.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-15}
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target hitvane startup_minimal >/dev/null
build=$(cd "$build" && pwd)
editor=$build/app/hitvane
baseline=$build/bench/startup/startup_minimal

# shellcheck source=../../scripts/xsession.sh
source "$root/scripts/xsession.sh"
xsession_start
work=$(mktemp -d "${TMPDIR:-/tmp}/hitvane-startup.XXXXXX")
trap 'xsession_stop; rm -rf "$work"' EXIT
# The editor makes its drive C: folder under the data home at start-up; keep
# that in the run's own folder, not in the user's home.
export XDG_DATA_HOME=$work/data

# One launch: prints the microseconds until the window titled $1 was mapped.
measure() {
  local title=$1 program=$2 out us pid
  out=$(cd "$work" && "$XPROBE" launch-until-mapped "$title" 30000 "$program" 2>/dev/null) || {
    echo "no window \"$title\" from $program" >&2
    return 1
  }
  read -r us pid _ <<<"$out"
  kill "$pid" 2>/dev/null || true
  # Wait for it to be gone, so the next launch starts on a quiet machine.
  while kill -0 "$pid" 2>/dev/null; do sleep 0.02; done
  echo "$us"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Warm-up: the first Qt start pays for cold font and library caches.
for _ in 1 2; do
  measure "Startup Baseline" "$baseline" >/dev/null
  measure "Hitvane V2.0" "$editor" >/dev/null
  [[ -z ${STARTUP_REFERENCE:-} ]] || measure "Hitvane V2.0" "$STARTUP_REFERENCE" >/dev/null
done

: >"$work/baseline.txt"
: >"$work/editor.txt"
: >"$work/reference.txt"
reference=${STARTUP_REFERENCE:-}
for ((i = 1; i <= runs; i++)); do
  # Alternate which goes first, so neither always follows the other.
  if ((i % 2)); then
    measure "Startup Baseline" "$baseline" >>"$work/baseline.txt"
    measure "Hitvane V2.0" "$editor" >>"$work/editor.txt"
    [[ -z $reference ]] || measure "Hitvane V2.0" "$reference" >>"$work/reference.txt"
  else
    [[ -z $reference ]] || measure "Hitvane V2.0" "$reference" >>"$work/reference.txt"
    measure "Hitvane V2.0" "$editor" >>"$work/editor.txt"
    measure "Startup Baseline" "$baseline" >>"$work/baseline.txt"
  fi
done

b=$(median <"$work/baseline.txt")
e=$(median <"$work/editor.txt")
bmin=$(sort -n "$work/baseline.txt" | head -1)
emin=$(sort -n "$work/editor.txt" | head -1)
awk -v b="$b" -v e="$e" -v bmin="$bmin" -v emin="$emin" -v n="$runs" 'BEGIN {
  printf "startup: minimal Qt window  median %.1f ms, fastest %.1f ms (%d runs)\n", b / 1000, bmin / 1000, n
  printf "startup: Hitvane V2.0       median %.1f ms, fastest %.1f ms (%d runs)\n", e / 1000, emin / 1000, n
  printf "startup: ratio editor/minimal = %.2f median, %.2f fastest (goal: at most 1.30)\n", e / b, emin / bmin
}'
if [[ -n $reference ]]; then
  r=$(median <"$work/reference.txt")
  rmin=$(sort -n "$work/reference.txt" | head -1)
  awk -v r="$r" -v e="$e" -v rmin="$rmin" -v emin="$emin" -v n="$runs" 'BEGIN {
    printf "startup: reference          median %.1f ms, fastest %.1f ms (%d runs)\n", r / 1000, rmin / 1000, n
    printf "startup: ratio editor/reference = %.2f median, %.2f fastest\n", e / r, emin / rmin
  }'
fi
