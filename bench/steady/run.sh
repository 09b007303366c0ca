#!/usr/bin/env bash
# Steady-state load of hitvane's odometer and tray icon on two kinds of
# desktop, against baselines measured in the same run.
#
#   bench/steady/run.sh [build-dir] [seconds] [rounds]
#
# The desktops (scripts/xsession.sh):
#   xembed  Xvfb + openbox + trayer: the tray icon is an X window in trayer
#   dbus    Xvfb + openbox + a private session bus + xfce4-panel with its
#           status tray: the tray icon is a StatusNotifierItem on the bus
# On each desktop these programs run, each alone on a fresh session, one
# after the other, for the given number of rounds (default 3); the summary
# takes each figure's median over the rounds, since a shared machine makes
# single runs noisy:
#   plain           the plain way (plain.cpp): a new tray icon and the tip on
#                   every 1 ms tick, whether or not anything changed
#   idle            the floor (idle.cpp): the same window and tray icon and a
#                   1 ms timer that changes nothing
#   plain-window    hitvane's window with its tick replaced by the plain way
#   hitvane         hitvane's window and start-up with a slot that counts
#                   Timer1's ticks (counted.cpp)
#   hitvane-static  the same with the tray icon left as start-up put it up:
#                   the tray's reference, the window's odometer running
#   hitvane-binary  the real program, for CPU and memory only (its ticks
#                   cannot be counted from outside)
#   tick-wheels     (xembed only) hitvane with its wheels repainted on every
#                   tick that changes them rather than once per screen frame
#                   (tick_wheels.cpp)
# and once per round, on the xembed desktop, the yardstick of the tick rate:
#   bare            a 1 ms timer alone, without a window (bare.cpp)
# After start-up (the prompt is cancelled) and a settling second the script
# measures for the given number of seconds (default 10):
#   - ticks per second, from the programs' own tick counters (SIGUSR1 makes
#     them print "ticks <n>" at the next tick);
#   - CPU seconds, from utime + stime in /proc/<pid>/stat, of the program, of
#     the desktop side and of Xvfb. The desktop side is Xvfb + trayer on the
#     xembed desktop, and the bus daemon + xfce4-panel (with the processes
#     they started: the status tray plugin, xfconfd) on the dbus desktop;
#   - the program's resident memory at the end (VmRSS) and its peak (VmHWM).
# The desktop's share is the CPU of what draws the tray and the window for
# the program: Xvfb and trayer on xembed, the bus, the panel and Xvfb on dbus.
# STEADY_TRAY_PACES="60 30 ..." also measures hitvane with the tray handed
# at most that many changes a second, as "hitvane@<pace>", on both desktops
# (what the tray's pace was chosen by).
# STEADY_NO_MITSHM=1 runs every program with QT_XCB_NO_MITSHM=1 (images go
# to the X server in requests, not through shared memory).
# STEADY_REFERENCE=<path to another hitvane binary> (an earlier build, say)
# measures it too, as "reference", for CPU and memory beside hitvane-binary.
set -u

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd) || exit 1
SECS=${2:-10}
ROUNDS=${3:-3}
SETTLE=${SETTLE:-1}

cmake --build "$BUILD" --target hitvane steady_bare steady_idle steady_plain \
  steady_plain_window steady_hitvane steady_tick_wheels >/dev/null || {
  echo "build failed" >&2
  exit 1
}

if [[ "${STEADY_NO_MITSHM:-}" == 1 ]]; then export QT_XCB_NO_MITSHM=1; fi

# shellcheck source=../../scripts/xsession.sh
source "$ROOT/scripts/xsession.sh"

HZ=$(getconf CLK_TCK)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/hitvane-steady.XXXXXX")
trap 'xsession_stop; rm -rf "$WORK"' EXIT

# utime + stime of processes, in clock ticks (0 for one that has gone).
cpu_ticks() {
  local pid sum=0 t
  for pid in "$@"; do
    t=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | awk '{ print $12 + $13 }')
    sum=$((sum + ${t:-0}))
  done
  echo "$sum"
}
# $@ and their children.
with_children() {
  local pid
  for pid in "$@"; do
    echo "$pid"
    pgrep -P "$pid"
  done
}
status_kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
now_ns() { date +%s%N; }

# measure <desktop> <name> <needs-escape> <counts-ticks> <command...>
# Prints one line:
#   desktop name ticks_per_s prog_cpu_s side_cpu_s xvfb_cpu_s rss_kb hwm_kb wall_s
measure() {
  local desktop=$1 name=$2 escape=$3 counts=$4
  shift 4
  xsession_start "$desktop" || return 1
  local xvfb=${XSESSION_PIDS[0]}
  local out="$WORK/$desktop-$name.out"
  (cd "$WORK" && exec "$@") >"$out" 2>"$WORK/$desktop-$name.err" &
  local pid=$!

  if [[ $escape == yes ]]; then
    # Past the start-up LOAD: cancel its file name prompt.
    local dialog
    dialog=$(timeout 30 xdotool search --sync --name "Enter File Name" | head -n1)
    if [[ -z $dialog ]]; then
      echo "$desktop $name: the start-up prompt did not appear" >&2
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

  local side=()
  if [[ $desktop == dbus ]]; then
    mapfile -t side < <(with_children "$XSESSION_BUS_PID" "$XSESSION_PANEL_PID")
  else
    side=("$xvfb" "${XSESSION_PIDS[-1]}") # Xvfb and trayer
  fi

  [[ $counts == yes ]] && kill -USR1 "$pid"
  local t0 p0 s0 x0
  t0=$(now_ns); p0=$(cpu_ticks "$pid"); s0=$(cpu_ticks "${side[@]}"); x0=$(cpu_ticks "$xvfb")
  sleep "$SECS"
  [[ $counts == yes ]] && kill -USR1 "$pid"
  local t1 p1 s1 x1 rss hwm
  t1=$(now_ns); p1=$(cpu_ticks "$pid"); s1=$(cpu_ticks "${side[@]}"); x1=$(cpu_ticks "$xvfb")
  rss=$(status_kb "$pid" VmRSS); hwm=$(status_kb "$pid" VmHWM)
  sleep 0.2
  kill "$pid"; wait "$pid" 2>/dev/null
  xsession_stop

  local ticks
  ticks=$(awk '$1 == "ticks" { n[++i] = $2 } END { if (i >= 2) print n[2] - n[1]; else print "nan" }' "$out")
  awk -v desktop="$desktop" -v name="$name" -v ticks="$ticks" -v t0="$t0" -v t1="$t1" -v hz="$HZ" \
      -v p="$((p1 - p0))" -v s="$((s1 - s0))" -v x="$((x1 - x0))" -v rss="$rss" -v hwm="$hwm" 'BEGIN {
    wall = (t1 - t0) / 1e9
    rate = (ticks == "nan") ? "nan" : sprintf("%.0f", ticks / wall)
    printf "%s %s %s %.2f %.2f %.2f %d %d %.2f\n", desktop, name, rate, p / hz, s / hz, x / hz, rss, hwm, wall
  }'
}

bin=$BUILD/bench/steady
results="$WORK/results"
for ((round = 1; round <= ROUNDS; round++)); do
  echo "round $round of $ROUNDS" >&2
  measure xembed bare no yes "$bin/steady_bare" >>"$results" || exit 1
  for desktop in xembed dbus; do
    measure "$desktop" plain no yes "$bin/steady_plain" >>"$results" || exit 1
    measure "$desktop" idle no yes "$bin/steady_idle" >>"$results" || exit 1
    measure "$desktop" plain-window yes yes "$bin/steady_plain_window" >>"$results" || exit 1
    measure "$desktop" hitvane yes yes "$bin/steady_hitvane" >>"$results" || exit 1
    measure "$desktop" hitvane-static yes yes "$bin/steady_hitvane" --static-tray >>"$results" || exit 1
    for pace in ${STEADY_TRAY_PACES:-}; do
      measure "$desktop" "hitvane@$pace" yes yes "$bin/steady_hitvane" --tray-pace "$pace" >>"$results" || exit 1
    done
    measure "$desktop" hitvane-binary yes no "$BUILD/app/hitvane" >>"$results" || exit 1
    if [[ -n "${STEADY_REFERENCE:-}" ]]; then
      measure "$desktop" reference yes no "$STEADY_REFERENCE" >>"$results" || exit 1
    fi
  done
  measure xembed tick-wheels yes yes "$bin/steady_tick_wheels" >>"$results" || exit 1
done

echo "Each round, $SECS s measured after start-up, each program on a fresh session${QT_XCB_NO_MITSHM:+ (QT_XCB_NO_MITSHM=1)}"
echo "(CPU seconds over the measured time; side = Xvfb + trayer on xembed, bus + panel on dbus):"
echo
awk '{ printf "  %-6s %-15s %6s ticks/s  prog %5.2fs  side %5.2fs  Xvfb %5.2fs  VmRSS %6d kB  VmHWM %6d kB  wall %.2fs\n", $1, $2, $3, $4, $5, $6, $7, $8, $9 }' "$results"
echo

awk '
  function median(list,    a, n, i, j, t) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function ratio(a, b) { return (b == 0) ? "n/a" : sprintf("%.2f", a / b) }
  {
    k = $1 ":" $2
    if (!(k in seen)) { seen[k] = 1; order[++count] = k }
    if ($3 != "nan") rate[k] = rate[k] " " $3
    prog[k] = prog[k] " " ($4 / $9); side[k] = side[k] " " ($5 / $9); xvfb[k] = xvfb[k] " " ($6 / $9)
    # All the CPU the tray costs: xembed: program + Xvfb + trayer;
    # dbus: program + bus + panel + Xvfb.
    total[k] = total[k] " " (($4 + $5 + ($1 == "dbus" ? $6 : 0)) / $9)
    # The desktop share: xembed: Xvfb + trayer; dbus: bus + panel + Xvfb.
    desk[k] = desk[k] " " (($5 + ($1 == "dbus" ? $6 : 0)) / $9)
    rss[k] = rss[k] " " $7; hwm[k] = hwm[k] " " $8
  }
  END {
    for (i = 1; i <= count; i++) {
      k = order[i]
      R[k] = (rate[k] == "") ? "nan" : median(rate[k])
      P[k] = median(prog[k]); S[k] = median(side[k]); X[k] = median(xvfb[k]); T[k] = median(total[k])
      D[k] = median(desk[k])
      M[k] = median(rss[k]); H[k] = median(hwm[k])
    }
    printf "Medians (CPU in seconds per wall second; total = program + side, + Xvfb on dbus;\n"
    printf "desktop = the desktop'"'"'s share: side on xembed, side + Xvfb on dbus):\n\n"
    printf "  %-6s %-15s %8s %9s %9s %9s %9s %9s %9s %9s\n", "desk", "program", "ticks/s", "prog CPU", "side CPU", "Xvfb CPU", "desktop", "total", "VmRSS kB", "VmHWM kB"
    for (i = 1; i <= count; i++) {
      k = order[i]; split(k, dn, ":")
      printf "  %-6s %-15s %8s %9.3f %9.3f %9.3f %9.3f %9.3f %9d %9d\n", dn[1], dn[2], R[k] == "nan" ? "-" : sprintf("%.0f", R[k]),
             P[k], S[k], X[k], D[k], T[k], M[k], H[k]
    }
    printf "\nThe desktop'"'"'s share against the static tray icon (hitvane-static) and the idle floor:\n\n"
    for (i = 1; i <= count; i++) {
      k = order[i]; split(k, dn, ":")
      if (dn[2] !~ /^(hitvane|reference)/) continue
      printf "  %-6s %-15s desktop %.3f  vs static icon %s  vs idle %s\n", dn[1], dn[2], D[k],
             ratio(D[k], D[dn[1] ":hitvane-static"]), ratio(D[k], D[dn[1] ":idle"])
    }
    printf "\nRatios of the medians:\n\n"
    printf "  %-22s vs %-21s %8s %8s %8s %8s %8s %8s\n", "", "", "ticks/s", "prog", "side", "total", "VmRSS", "VmHWM"
    n = split("xembed:hitvane/xembed:plain xembed:hitvane-binary/xembed:plain xembed:hitvane/xembed:idle xembed:plain-window/xembed:plain xembed:idle/xembed:plain xembed:hitvane/xembed:bare xembed:hitvane/xembed:tick-wheels " \
              "dbus:hitvane/dbus:plain dbus:hitvane-binary/dbus:plain dbus:hitvane/dbus:idle dbus:plain-window/dbus:plain dbus:idle/dbus:plain dbus:hitvane/xembed:bare " \
              "dbus:plain/xembed:plain dbus:hitvane/xembed:hitvane " \
              "xembed:hitvane-binary/xembed:reference dbus:hitvane-binary/dbus:reference", pairs, " ")
    for (p = 1; p <= n; p++) {
      split(pairs[p], ab, "/"); a = ab[1]; b = ab[2]
      if (!(a in seen) || !(b in seen)) continue
      tick = (R[a] == "nan" || R[b] == "nan") ? "-" : ratio(R[a], R[b])
      if (b ~ /:bare$/) # the bare timer is a yardstick for the tick rate only
        printf "  %-22s vs %-21s %8s\n", a, b, tick
      else
        printf "  %-22s vs %-21s %8s %8s %8s %8s %8s %8s\n", a, b, tick,
               ratio(P[a], P[b]), ratio(S[a], S[b]), ratio(T[a], T[b]), ratio(M[a], M[b]), ratio(H[a], H[b])
    }
    printf "\nGoals for hitvane (the counted window):\n"
    goal("dbus desktop side vs plain", S["dbus:hitvane"], S["dbus:plain"], "<=", 0.2)
    goal("xembed total vs plain", T["xembed:hitvane"], T["xembed:plain"], "<=", 0.2)
    goal("xembed total vs idle floor", T["xembed:hitvane"], T["xembed:idle"], "<=", 2.5)
    goal("xembed ticks/s vs bare timer", R["xembed:hitvane"], R["xembed:bare"], ">=", 0.95)
    goal("xembed desktop vs static icon", D["xembed:hitvane"], D["xembed:hitvane-static"], "<=", 3)
    goal("dbus desktop vs static icon", D["dbus:hitvane"], D["dbus:hitvane-static"], "<=", 3)
    goal("dbus ticks/s vs bare timer", R["dbus:hitvane"], R["dbus:bare"] != "" ? R["dbus:bare"] : R["xembed:bare"], ">=", 0.95)
    if ("xembed:reference" in seen) {
      goal("xembed memory vs reference", M["xembed:hitvane-binary"], M["xembed:reference"], "<=", 1)
      goal("dbus memory vs reference", M["dbus:hitvane-binary"], M["dbus:reference"], "<=", 1)
    } else
      printf "  memory: compare the VmRSS/VmHWM of hitvane and hitvane-binary above with an earlier run (or set STEADY_REFERENCE)\n"
  }
  function goal(what, a, b, op, limit,    r, ok) {
    if (a == "" || b == "" || a == "nan" || b == "nan" || b == 0) { printf "  %-30s  n/a\n", what; return }
    r = a / b
    ok = (op == "<=") ? (r <= limit) : (r >= limit)
    printf "  %-30s %6.3f  (goal %s %.2f: %s)\n", what, r, op, limit, ok ? "met" : "not met"
  }' "$results"
