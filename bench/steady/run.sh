#!/usr/bin/env bash
# Steady-state load of hitvane's odometer and tray icon against a plain
# program doing the same work the plain way (bench/steady/plain.cpp).
#
#   bench/steady/run.sh [build-dir] [seconds] [rounds]
#
# Each program runs alone on a fresh X session (Xvfb + openbox + trayer, from
# scripts/xsession.sh), one after the other, for the given number of rounds
# (default 3); the summary takes each figure's median over the rounds, since
# a shared machine makes single runs noisy. After start-up and a settling second the script
# measures for the given number of seconds (default 10):
#   - ticks per second, from the programs' own tick counters (SIGUSR1 makes
#     them print "ticks <n>" at the next tick);
#   - CPU seconds of the program and of the desktop side (Xvfb and trayer),
#     from utime + stime in /proc/<pid>/stat;
#   - the program's resident memory at the end (VmRSS) and its peak (VmHWM).
# Three runs: plain (the baseline), hitvane's window with a tick counter
# (bench/steady/counted.cpp: the program's own window and start-up plus one
# slot that counts Timer1's ticks) and the real hitvane binary, whose ticks
# cannot be counted from outside (it reads no arguments and no environment)
# and which is measured for CPU and memory only, to show that the counting
# slot changes nothing.
set -u

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd) || exit 1
SECS=${2:-10}
ROUNDS=${3:-3}
SETTLE=${SETTLE:-1}

cmake --build "$BUILD" --target hitvane steady_idle steady_plain steady_plain_window steady_hitvane >/dev/null || {
  echo "build failed" >&2
  exit 1
}

# shellcheck source=../../scripts/xsession.sh
source "$ROOT/scripts/xsession.sh"
trap xsession_stop EXIT

HZ=$(getconf CLK_TCK)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/hitvane-steady.XXXXXX")
trap 'xsession_stop; rm -rf "$WORK"' EXIT

# utime + stime of a process, in clock ticks.
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
status_kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
now_ns() { date +%s%N; }

# measure <name> <needs-escape> <counts-ticks> <command...>
# Prints one line: name ticks_per_s prog_cpu_s desk_cpu_s rss_kb hwm_kb wall_s
measure() {
  local name=$1 escape=$2 counts=$3
  shift 3
  xsession_start || return 1
  local xvfb=${XSESSION_PIDS[0]} trayer=${XSESSION_PIDS[2]}
  local out="$WORK/$name.out"
  (cd "$WORK" && exec "$@") >"$out" 2>"$WORK/$name.err" &
  local pid=$!

  if [[ $escape == yes ]]; then
    # Past the start-up LOAD: cancel its file name prompt.
    local dialog
    dialog=$(timeout 30 xdotool search --sync --name "Enter File Name" | head -n1)
    if [[ -z $dialog ]]; then
      echo "$name: the start-up prompt did not appear" >&2
      kill "$pid"; wait "$pid" 2>/dev/null; xsession_stop; return 1
    fi
    xdotool windowactivate --sync "$dialog" key --clearmodifiers Escape 2>/dev/null ||
      xdotool key Escape
    # Wait until it is gone.
    local n=0
    while xdotool search --name "Enter File Name" >/dev/null 2>&1 && ((n < 200)); do
      sleep 0.05; n=$((n + 1))
    done
  fi
  sleep "$SETTLE"

  [[ $counts == yes ]] && kill -USR1 "$pid"
  local t0 p0 x0 r0
  t0=$(now_ns); p0=$(cpu_ticks "$pid"); x0=$(cpu_ticks "$xvfb"); r0=$(cpu_ticks "$trayer")
  sleep "$SECS"
  [[ $counts == yes ]] && kill -USR1 "$pid"
  local t1 p1 x1 r1 rss hwm
  t1=$(now_ns); p1=$(cpu_ticks "$pid"); x1=$(cpu_ticks "$xvfb"); r1=$(cpu_ticks "$trayer")
  rss=$(status_kb "$pid" VmRSS); hwm=$(status_kb "$pid" VmHWM)
  sleep 0.2
  kill "$pid"; wait "$pid" 2>/dev/null
  xsession_stop

  local ticks
  ticks=$(awk '$1 == "ticks" { n[++i] = $2 } END { if (i >= 2) print n[2] - n[1]; else print "nan" }' "$out")
  awk -v name="$name" -v ticks="$ticks" -v t0="$t0" -v t1="$t1" -v hz="$HZ" \
      -v p="$((p1 - p0))" -v d="$((x1 - x0 + r1 - r0))" -v rss="$rss" -v hwm="$hwm" 'BEGIN {
    wall = (t1 - t0) / 1e9
    rate = (ticks == "nan") ? "nan" : sprintf("%.0f", ticks / wall)
    printf "%s %s %.2f %.2f %d %d %.2f\n", name, rate, p / hz, d / hz, rss, hwm, wall
  }'
}

results="$WORK/results"
for ((round = 1; round <= ROUNDS; round++)); do
  echo "round $round of $ROUNDS" >&2
  measure plain no yes "$BUILD/bench/steady/steady_plain" >>"$results" || exit 1
  measure idle no yes "$BUILD/bench/steady/steady_idle" >>"$results" || exit 1
  measure plain-window yes yes "$BUILD/bench/steady/steady_plain_window" >>"$results" || exit 1
  measure hitvane yes yes "$BUILD/bench/steady/steady_hitvane" >>"$results" || exit 1
  measure hitvane-binary yes no "$BUILD/app/hitvane" >>"$results" || exit 1
done

echo "Each round, $SECS s measured after start-up, each program on a fresh X server"
echo "(CPU seconds over the measured time; desk = Xvfb + trayer):"
echo
awk '{ printf "  %-15s %6s ticks/s  prog %5.2fs  desk %5.2fs  VmRSS %6d kB  VmHWM %6d kB  wall %.2fs\n", $1, $2, $3, $4, $5, $6, $7 }' "$results"
echo

awk -v secs="$SECS" '
  function median(list,    a, n, i, j, t) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  {
    if (!($1 in seen)) { seen[$1] = 1; order[++count] = $1 }
    if ($2 != "nan") rate[$1] = rate[$1] " " $2
    prog[$1] = prog[$1] " " ($3 / $7); desk[$1] = desk[$1] " " ($4 / $7)
    total[$1] = total[$1] " " (($3 + $4) / $7)
    rss[$1] = rss[$1] " " $5; hwm[$1] = hwm[$1] " " $6
  }
  END {
    for (i = 1; i <= count; i++) {
      n = order[i]
      R[n] = (rate[n] == "") ? "nan" : median(rate[n])
      P[n] = median(prog[n]); D[n] = median(desk[n]); T[n] = median(total[n])
      S[n] = median(rss[n]); H[n] = median(hwm[n])
    }
    printf "Medians (CPU in seconds per wall second):\n\n"
    printf "  %-15s %8s %9s %9s %9s %9s %9s\n", "program", "ticks/s", "prog CPU", "desk CPU", "total", "VmRSS kB", "VmHWM kB"
    for (i = 1; i <= count; i++) {
      n = order[i]
      printf "  %-15s %8s %9.3f %9.3f %9.3f %9d %9d\n", n, R[n] == "nan" ? "-" : sprintf("%.0f", R[n]),
             P[n], D[n], T[n], S[n], H[n]
    }
    printf "\nRatios of the medians (goal for hitvane against plain: ticks/s 1, total CPU <= 0.80, memory <= 1):\n\n"
    split("hitvane:plain hitvane-binary:plain plain-window:plain idle:plain hitvane:plain-window hitvane-binary:plain-window", pairs, " ")
    for (k = 1; k <= 6; k++) {
      split(pairs[k], ab, ":"); a = ab[1]; b = ab[2]
      if (!(a in seen) || !(b in seen)) continue
      printf "  %-15s vs %-13s ticks/s %5s  prog CPU %5s  desk CPU %5s  total CPU %5s  VmRSS %5s  VmHWM %5s\n",
             a, b, (R[a] == "nan" || R[b] == "nan") ? "n/a" : sprintf("%.2f", R[a] / R[b]),
             sprintf("%.2f", P[a] / P[b]), sprintf("%.2f", D[a] / D[b]), sprintf("%.2f", T[a] / T[b]),
             sprintf("%.2f", S[a] / S[b]), sprintf("%.2f", H[a] / H[b])
    }
  }' "$results"
