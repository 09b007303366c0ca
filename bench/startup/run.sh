#!/usr/bin/env bash
# Start-up benchmark: time from launch until a window is mapped, for the
# editor and for minimal Qt Widgets programs (bench/startup/minimal.cpp),
# measured in turns in the same private X session:
#   prompt  launch to the start-up prompt mapped: the editor against the
#           minimal window with the same prompt over it (minimal --prompt)
#   window  launch to the main window mapped: the editor against the minimal
#           window alone
# Prints each program's median and fastest, and the ratios of the medians.
#
#   bench/startup/run.sh [BUILD_DIR] [RUNS]     (defaults: build/ and 15)
#
# STARTUP_REFERENCE="<commit, or an earlier build's hitvane> ..." measures
# those programs too, in the same turns, and prints the editor's ratios
# against each; a commit is built first by bench/startup/reference.sh.
# STARTUP_LOAD=<n> keeps n busy loops running for the whole run (a machine
# under load; say, half the cores).
# STARTUP_NICE=<niceness> runs the whole benchmark (the X session, the
# programs measured and the busy loops) at that niceness; on a machine that
# others share, a negative one (root only) leaves their work in the
# background, so that the busy loops are the load the programs meet.
#
# Builds the programs when needed. The editor is run from BUILD_DIR/app; its
# start-up prompt is left open and the process is ended once the prompt is
# mapped, so nothing is written.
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
references=()      # the programs
reference_names=() # as given, a commit by its short hash
for r in ${STARTUP_REFERENCE:-}; do
  if [[ -x $r ]]; then
    reference_names+=("$r")
    references+=("$r")
  else
    reference_names+=("$(git -C "$root" rev-parse --short "$r^{commit}")")
    references+=("$(BENCH_BUILD_DIR="$build" bash "$root/bench/startup/reference.sh" "$r")")
  fi
done

if [[ -n ${STARTUP_NICE:-} ]]; then
  renice -n "$STARTUP_NICE" -p $$ >/dev/null || exit 1
fi
loaders=()
stop_loaders() {
  local pid
  for pid in "${loaders[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${loaders[@]}"; do wait "$pid" 2>/dev/null || true; done
  loaders=()
}
for ((i = 0; i < ${STARTUP_LOAD:-0}; i++)); do
  bash -c 'while :; do :; done' &
  loaders+=($!)
done

# shellcheck source=../../scripts/xsession.sh
source "$root/scripts/xsession.sh"
xsession_start
work=$(mktemp -d "${TMPDIR:-/tmp}/hitvane-startup.XXXXXX")
trap 'stop_loaders; xsession_stop; rm -rf "$work"' EXIT
# The editor makes its drive C: folder under the data home at start-up; keep
# that in the run's own folder, not in the user's home.
export XDG_DATA_HOME=$work/data

window_title="Hitvane V2.0"
prompt_title="Enter File Name"

# One launch: waits until a window of each title is mapped, ends the program
# and prints the microseconds to each, in the order of the titles.
measure() {
  local out pid titles=()
  while [[ $1 != -- ]]; do
    titles+=("$1")
    shift
  done
  shift
  out=$(cd "$work" && "$XPROBE" launch-until-all-mapped 30000 "${titles[@]}" -- "$@" 2>/dev/null) || {
    echo "no window \"${titles[*]}\" from $*" >&2
    return 1
  }
  read -r -a fields <<<"$out"
  pid=${fields[-1]}
  kill "$pid" 2>/dev/null || true
  # Wait for it to be gone, so the next launch starts on a quiet machine. A
  # program that has ended is gone even while it waits to be reaped: the
  # probe has exited, and whoever inherits it may reap it seconds later.
  while [[ -e /proc/$pid ]] && [[ $(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null) != Z ]]; do
    sleep 0.02
  done
  echo "${fields[@]:0:${#titles[@]}}"
}

# The four kinds of launch of one turn; each appends to its file(s).
minimal_window() { measure "Startup Baseline" -- "$baseline" >>"$work/minimal-window.txt"; }
minimal_prompt() {
  measure "$prompt_title" -- "$baseline" --prompt >>"$work/minimal-prompt.txt"
}
two_figures() { # program file-prefix
  local w p
  read -r w p < <(measure "$window_title" "$prompt_title" -- "$1")
  echo "$w" >>"$work/$2-window.txt"
  echo "$p" >>"$work/$2-prompt.txt"
}
editor_launch() { two_figures "$editor" editor; }
reference_launch() {
  local i
  for i in "${!references[@]}"; do two_figures "${references[i]}" "reference$i"; done
}

# Warm-up: the first Qt start pays for cold font and library caches.
for _ in 1 2; do
  measure "Startup Baseline" -- "$baseline" >/dev/null
  measure "$prompt_title" -- "$baseline" --prompt >/dev/null
  measure "$window_title" "$prompt_title" -- "$editor" >/dev/null
  for r in "${references[@]}"; do measure "$window_title" "$prompt_title" -- "$r" >/dev/null; done
done
for f in minimal-window minimal-prompt editor-window editor-prompt; do
  : >"$work/$f.txt"
done
for i in "${!references[@]}"; do : >"$work/reference$i-window.txt"; : >"$work/reference$i-prompt.txt"; done
for ((i = 1; i <= runs; i++)); do
  # Alternate the order, so that none always follows another.
  if ((i % 2)); then
    minimal_window; minimal_prompt; editor_launch; reference_launch
  else
    reference_launch; editor_launch; minimal_prompt; minimal_window
  fi
done
read -r load1 _ </proc/loadavg

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
fastest() { sort -n "$1" | head -1; }
line() { # label file
  awk -v l="$1" -v m="$(median "$2")" -v f="$(fastest "$2")" -v n="$runs" \
    'BEGIN { printf "startup:   %-30s median %6.1f ms, fastest %6.1f ms (%d runs)\n", l, m / 1000, f / 1000, n }'
}
ratio() { # label a b goal
  awk -v l="$1" -v a="$(median "$2")" -v b="$(median "$3")" -v fa="$(fastest "$2")" \
      -v fb="$(fastest "$3")" -v g="$4" 'BEGIN {
    r = a / b
    printf "startup:   ratio %-24s %.2f median, %.2f fastest (goal: at most %.2f: %s)\n", l, r, fa / fb, g,
           r <= g ? "met" : "not met"
  }'
}

echo "startup: ${STARTUP_LOAD:-0} busy loops on $(nproc) cores at niceness $(ps -o ni= -p $$ | tr -d ' '), load average at the end $load1"
for what in prompt window; do
  if [[ $what == prompt ]]; then
    echo "startup: launch to the start-up prompt mapped"
    line "minimal window with the prompt" "$work/minimal-prompt.txt"
    goal=1.05
  else
    echo "startup: launch to the main window mapped"
    line "minimal window" "$work/minimal-window.txt"
    goal=1.10
  fi
  line "Hitvane V2.0" "$work/editor-$what.txt"
  for i in "${!references[@]}"; do
    line "reference ${reference_names[i]##*/}" "$work/reference$i-$what.txt"
  done
  ratio "editor/minimal" "$work/editor-$what.txt" "$work/minimal-$what.txt" "$goal"
  for i in "${!references[@]}"; do
    ratio "editor/${reference_names[i]##*/}" "$work/editor-$what.txt" "$work/reference$i-$what.txt" 1.00
  done
done
